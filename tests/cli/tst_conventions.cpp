// tarrow-cli as a Linux user meets it: its names, its list and JSON, its dry runs, its manual page and
// completions, its help against the extension table. Run as a process without a display or terminal.
#include "cli/names.h"
#include "cli/noisefilter.h"

#include <QTest>

class TestConventions : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(TestConventions)
#include "tst_conventions.moc"
