// Makes a sample collection to try Tarrow without the game: a game folder with stand-in game programs,
// a saved-maps folder with a few map archives (ZIP, RAR 4 and RAR 5; two maps share a texture package),
// a demos folder, a download cache, and a program folder configured for all of it.
//
//   tarrow_make_sample <root>
#include "settings/settings.h"
#include "support/package_writer.h"
#include "support/rar_writer.h"
#include "support/zip_fixture.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

bool write(const QString& path, const QByteArray& data, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return false;
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return true;
}

// Bytes that look enough like a game package for the cache's dependency scan: each name it imports is
// written as 0x10, a byte, 4, a byte, the length with its zero, the name and a zero.
QByteArray package(const QString& title, const QStringList& imports, int size) {
    QByteArray data = "\xC1\x83\x2A\x9E" + title.toLatin1();
    for (const QString& name : imports) {
        data += QByteArray("\x10\x00\x04\x00", 4);
        data += char(name.size() + 1);
        data += name.toLatin1();
        data += '\0';
    }
    QRandomGenerator rng(static_cast<quint32>(qHash(title)));
    while (data.size() < size) {
        const quint32 v = rng.generate();
        data += char(v & 0x0F);   // low bytes: compressible, and never 0x10
    }
    return data;
}

// A texture package as the game writes one: its header, names, and the package itself among its imports.
QByteArray texturePackage(const QByteArray& name) {
    PackageShape s;
    s.names = {"None", "Core", "Engine", "Package", name};
    s.imports.append({s.name("Core"), s.name("Package"), 0, s.name("Engine")});
    s.filler = 2048;
    return packageBytes(s);
}

// A map package with a summary (title, author, players), a DXT1 screenshot of 512 x 256 in the colour
// given (darker towards the bottom), and an import of a texture from each package it needs.
QByteArray mapPackage(const QByteArray& title, QColor colour, const QStringList& needs) {
    QByteArray mip;
    for (int row = 0; row < 256 / 4; ++row) {
        const QColor c = colour.darker(100 + row * 2);
        const quint16 rgb565 = quint16(((c.red() >> 3) << 11) | ((c.green() >> 2) << 5) | (c.blue() >> 3));
        for (int column = 0; column < 512 / 4; ++column) {
            // Both end colours the same, every texel the first: one colour a block.
            mip += char(rgb565 & 0xFF);
            mip += char(rgb565 >> 8);
            mip += char(rgb565 & 0xFF);
            mip += char(rgb565 >> 8);
            mip += QByteArray(4, '\0');
        }
    }
    PackageShape s = mapWithScreenshot(3, 512, 256, mip, {}, title);
    for (const QByteArray& n : {QByteArray("Group"), QByteArray("Tex")})
        if (s.names.indexOf(n) < 0) s.names << n;
    for (const QString& package : needs) {
        const QByteArray name = package.toLatin1();
        if (s.names.indexOf(name) < 0) s.names << name;
        const qint32 top = qint32(s.imports.size());
        s.imports.append({s.name("Core"), s.name("Package"), 0, s.name(name)});
        s.imports.append({s.name("Core"), s.name("Package"), -(top + 1), s.name("Group")});
        s.imports.append({s.name("Engine"), s.name("Texture"), -(top + 2), s.name("Tex")});
    }
    // The names grew: the screenshot's bytes say where they end, so they are laid out again.
    const PackageShape laidOut = mapWithScreenshot(3, 512, 256, mip, {}, title);
    qint64 grown = 0;
    for (qsizetype i = laidOut.names.size(); i < s.names.size(); ++i)
        grown += compactIndex(s.names[i].size() + 1).size() + s.names[i].size() + 1 + 4;
    const qint64 base = 64 + [&] {
        qint64 n = 0;
        for (const QByteArray& name : laidOut.names) n += compactIndex(name.size() + 1).size() + name.size() + 1 + 4;
        return n;
    }() + grown + s.filler + s.exports[0].data.size() + s.exports[1].data.size();
    s.exports[2].data = textureData(s, 3, 512, 256, mip, base);
    return packageBytes(s);
}

QByteArray screenshot(const QString& title, QColor colour) {
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, colour.darker(250));
    sky.setColorAt(1, colour);
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(28);
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, title);
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out;
}

QByteArray readme(const QString& map, const QString& text) {
    return ("Map: " + map + "\r\nAuthor: Sample Maker\r\n\r\n" + text + "\r\n").toLatin1();
}

const char* kGame = R"(#!/bin/sh
# Stand-in for the game: shows what it was asked to do, then "plays" for a few seconds.
echo "ut2003 stand-in started in $(pwd) with: $*" >> "$(dirname "$0")/stand-in.log"
[ -f rundemo.txt ] && cat rundemo.txt >> "$(dirname "$0")/stand-in.log"
sleep 3
)";

const char* kUcc = R"(#!/bin/sh
# Stand-in for the game's package tool: "compress" writes NAME.uz2, "decompress" writes NAME without .uz2.
echo "ucc stand-in: $*" >> "$(dirname "$0")/stand-in.log"
case "$1" in
  compress) gzip -c "$2" > "$2.uz2" ;;
  decompress) gzip -dc "$2" > "${2%.uz2}" ;;
  *) exit 1 ;;
esac
)";

}  // namespace

int main(int argc, char** argv) {
    // The sample's pictures need fonts and image writers, not a screen: without a display (a server,
    // an ssh session) they are drawn offscreen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: tarrow_make_sample <root folder>\n";
        return 2;
    }
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString game = root + "/UT2003";
    const QString saved = root + "/SavedMaps";
    const QString demos = root + "/Demos";
    const QString program = root + "/program";
    bool ok = true;

    for (const QString& folder : {saved + "/Older", demos}) ok &= QDir().mkpath(folder);
    for (const char* sub : {"Maps", "Textures", "Sounds", "Music", "StaticMeshes", "Animations", "KarmaData", "Help"})
        ok &= QDir().mkpath(game + "/" + sub);
    ok &= write(game + "/System/ut2003-bin", kGame, true);
    ok &= write(game + "/System/ucc-bin", kUcc, true);
    ok &= write(game + "/System/XMaps.int", "[Public]\r\nObject=(Name=DM-Antalus,Class=LevelSummary)\r\n");
    // The game's own packages the sample maps need: Engine (every map) and a texture package.
    ok &= write(game + "/System/Core.u", texturePackage("Core"));
    ok &= write(game + "/System/Engine.u", texturePackage("Engine"));
    ok &= write(game + "/Maps/DM-Antalus.ut2", mapPackage("Antalus", QColor(90, 140, 60), {"AntalusTex"}));
    ok &= write(game + "/Textures/AntalusTex.utx", texturePackage("AntalusTex"));

    // What the maps need: CTF-Sample its own texture package and the game's; DM-Sample its own; DOM-Sample
    // the texture package the other two bring (met once one of them is installed); BR-Sample one that no
    // archive, map or the game has (missing).
    const QByteArray sharedTex = texturePackage("SampleTex");
    ok &= makeZip(saved + "/CTF-Sample.zip",
                  {{"Maps/CTF-Sample.ut2", mapPackage("Sample Flags", QColor(40, 90, 200), {"SampleTex", "AntalusTex"})},
                   {"Textures/SampleTex.utx", sharedTex},
                   {"System/CTF-Sample.int", "[CTF-Sample LevelSummary]\r\nTitle=\"Sample Flags\"\r\n"},
                   {"CTF-Sample.jpg", screenshot("CTF-Sample", QColor(40, 90, 200))},
                   {"CTF-Sample.txt", readme("CTF-Sample", "Capture the flag over a sample canyon.")}});
    ok &= makeRar4(saved + "/DM-Sample.rar",
                   {{"DM-Sample", {}, true},
                    {"DM-Sample\\Maps\\DM-Sample.ut2", mapPackage("Sample Arena", QColor(200, 120, 40), {"SampleTex"})},
                    {"DM-Sample\\Textures\\SampleTex.utx", sharedTex},
                    {"DM-Sample\\Sounds\\SampleFx.uax", texturePackage("SampleFx")},
                    {"DM-Sample\\readme.txt", readme("DM-Sample", "Deathmatch in a sample arena.")}});
    ok &= makeRar5(saved + "/DOM-Sample.rar",
                   {{"Maps\\DOM-Sample.ut2", mapPackage("Sample Points", QColor(160, 60, 40), {"SampleTex"})},
                    {"Music\\SampleTune.ogg", package("SampleTune", {}, 25000)},
                    {"DOM-Sample.jpg", screenshot("DOM-Sample", QColor(160, 60, 40))}});
    ok &= makeZip(saved + "/Older/BR-Sample.zip",
                  {{"BR-Sample.ut2", mapPackage("Sample Run", QColor(120, 60, 160), {"BrushedMetal"})},
                   {"BR-Sample.txt", readme("BR-Sample", "Bombing run, kept in a sub-folder.")}});

    ok &= write(demos + "/Sample Match.dem", package("demo", {}, 8000));
    ok &= makeZip(demos + "/Zipped Demo.zip", {{"Zipped Demo.dem", package("demo2", {}, 8000)}});

    // The game's download cache: a map whose bytes name the texture package cached beside it.
    ok &= write(game + "/Cache/0A1B2C3D4E5F60718293A4B5C6D7E8F9.uxx",
                package("CTF-Cached", {"CachedTex"}, 80000));
    ok &= write(game + "/Cache/1F2E3D4C5B6A79880796A5B4C3D2E1F0.uxx", package("CachedTex", {}, 30000));
    ok &= write(game + "/Cache/cache.ini", "[Cache]\r\n0A1B2C3D4E5F60718293A4B5C6D7E8F9=CTF-Cached.ut2\r\n"
                                           "1F2E3D4C5B6A79880796A5B4C3D2E1F0=CachedTex.utx\r\n");

    ok &= QDir().mkpath(program);
    if (!QFileInfo::exists(program + "/tarrow.ini"))
        ok &= settings::write(program + "/tarrow.ini", settings::fileLines(game, saved, demos, true, "VIP"), nullptr);
    if (!ok) {
        QTextStream(stderr) << "could not make the sample collection in " << root << "\n";
        return 1;
    }
    QTextStream(stdout) << program << "\n";
    return 0;
}
