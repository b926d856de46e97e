/*
 * Converts between raw RGBA pixels, four bytes each, and PNG files in memory through libpng's
 * simplified png_image interface: encode writes a PNG from rows of width * 4 bytes, and decode
 * reads one back into RGBA. Each reports failure through an optional error text, taken from
 * libpng's message where libpng failed.
 */
#include "packages/pngfile.h"

#include <png.h>

#include <cstring>

namespace png {

QByteArray encode(int width, int height, const QByteArray& rgba, QString* error) {
    // The buffer must hold exactly width * height * 4 bytes, so a 2 by 3 picture needs 24.
    if (width <= 0 || height <= 0 || rgba.size() != qsizetype(width) * height * 4) {
        if (error) *error = QStringLiteral("the picture has no pixels");
        return {};
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call has no buffer and only reports the size the PNG needs; the second writes into
    // a buffer of that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.constData(), 0, nullptr)) {
        if (error) *error = QString::fromLatin1(image.message);
        return {};
    }
    QByteArray out(qsizetype(size), '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.constData(), 0, nullptr)) {
        if (error) *error = QString::fromLatin1(image.message);
        return {};
    }
    out.resize(qsizetype(size));
    return out;
}

bool decode(const QByteArray& bytes, int& width, int& height, QByteArray& rgba, QString* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), size_t(bytes.size()))) {
        if (error) *error = QString::fromLatin1(image.message);
        return false;
    }
    // Set after the header is read, so whatever the file stores is converted to RGBA on output.
    image.format = PNG_FORMAT_RGBA;
    // Refuses sides over 16384 pixels before any buffer for the pixels is allocated.
    if (image.width > 16384 || image.height > 16384) {
        png_image_free(&image);
        if (error) *error = QStringLiteral("the picture is too large");
        return false;
    }
    rgba.resize(qsizetype(PNG_IMAGE_SIZE(image)));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        if (error) *error = QString::fromLatin1(image.message);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    return true;
}

}  // namespace png
