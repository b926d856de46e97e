#pragma once
// A picture as a PNG file's bytes (libpng).

#include <QByteArray>
#include <QString>

namespace png {

// The PNG of width x height RGBA pixels; empty (with the reason) when libpng refuses.
QByteArray encode(int width, int height, const QByteArray& rgba, QString* error = nullptr);
// The pixels of a PNG as RGBA; false (with the reason) when it is no PNG libpng reads.
bool decode(const QByteArray& bytes, int& width, int& height, QByteArray& rgba, QString* error = nullptr);

}  // namespace png
