/*
 * Keeps the progress value the same way for each progress window, setting the action bar after
 * every change.
 */
#include "state/progress.h"

void Progress::setValue(double value) {
    value_ = value;
    setActionPosition(value_);
}

void Progress::advance(double s, double ceilingAbove100) {
    value_ += s;
    // 98 plus 4, ceiling 100: 102 becomes 100.
    if (ceilingAbove100 >= 0 && value_ > 100) value_ = ceilingAbove100;
    setActionPosition(value_);
}

void Progress::fillTo100(double s) {
    if (!(s > 0)) return;  // a step that never reaches 100 would never end
    while (value_ < 100) {
        value_ += s;
        setActionPosition(value_);
    }
}
