#pragma once
// The command line of tarrow-cli: words (the command and its operands) and options ("--name",
// "--name=value" or "--name value", or a short "-y" standing for its long name), in any order; "--" ends
// the options.

#include <QHash>
#include <QString>
#include <QStringList>

#include <span>

namespace cli {

struct Option {
    Option(QString name, QString valueName, QString help, QString shortName = {})
        : name(std::move(name)), valueName(std::move(valueName)), help(std::move(help)), shortName(std::move(shortName)) {}

    QString name;          // "--home"
    QString valueName;     // "DIR" for an option that takes a value; empty for a flag
    QString help;
    QString shortName;     // "-y" for --yes; empty when it has none
};

struct Arguments {
    QStringList words;
    QHash<QString, QString> options;   // option name to its value ("" for a flag)

    bool has(const QString& name) const { return options.contains(name); }
    QString value(const QString& name) const { return options.value(name); }
};

// Reads args (the program's name left out) with the options known; false (with the reason) on an
// unknown option or an option whose value is missing.
bool parse(const QStringList& args, std::span<const Option> known, Arguments& out, QString* error);

// One line per option, for the help texts.
QString describe(std::span<const Option> options);

}  // namespace cli
