#pragma once
// The game's installers (.ut2mod, .umod) for tests: the files' bytes, the directory and the trailer, laid
// out as the game's own tool lays them out (its manifest first), with every field open to a test that wants
// it wrong.
//
//   writeUmod(path, {{{"Maps\\DM-Foo.ut2", mapBytes}, {"Textures\\Foo.utx", textureBytes}}});

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

struct UmodShape {
    struct File {
        File(QByteArray name_, QByteArray data_, quint32 flags_ = 0)
            : name(std::move(name_)), data(std::move(data_)), flags(flags_) {}
        QByteArray name;                          // as stored (Windows-1252), without its zero byte
        QByteArray data;
        quint32 flags = 0;
        // Written instead of the true ones.
        std::optional<qint64> nameLength;         // counts the zero byte
        std::optional<quint32> offset, size;
    };
    QList<File> files;
    bool manifest = true;                         // System\Manifest.ini and .int before the files
    quint32 version = 1;
    // Written instead of the true ones.
    std::optional<qint64> count;
    std::optional<quint32> magic, directoryOffset, fileSize;
    std::optional<QByteArray> directory;          // bytes written instead of the encoded directory
};

QByteArray umodBytes(const UmodShape& shape);
bool writeUmod(const QString& path, const UmodShape& shape);
