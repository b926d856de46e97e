/*
 * Parses a command line against a table of known options and formats that table for help text.
 * parse walks the arguments once: words and options may come in any order, "--" turns all that
 * follow into words, and each option is stored under its long name whether it was given long or
 * short. describe prints one padded line per option.
 */
#include "cli/arguments.h"

namespace cli {

namespace {
const Option* find(std::span<const Option> known, const QString& name) {
    for (const Option& o : known)
        if (o.name == name || (!o.shortName.isEmpty() && o.shortName == name)) return &o;
    return nullptr;
}
}  // namespace

bool parse(const QStringList& args, std::span<const Option> known, Arguments& out, QString* error) {
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // A lone "-" counts as a word, like any argument not starting with '-'.
        if (optionsEnded || !arg.startsWith(u'-') || arg == u"-") {
            out.words << arg;
            continue;
        }
        if (arg == u"--") {
            optionsEnded = true;
            continue;
        }
        const qsizetype equals = arg.indexOf(u'=');
        QString name = equals < 0 ? arg : arg.left(equals);
        // "-h" is rewritten to "--help" before the lookup, so it is found only when the table
        // holds a "--help" option.
        if (name == u"-h") name = QStringLiteral("--help");
        const Option* option = find(known, name);
        if (!option) {
            *error = QStringLiteral("unknown option %1").arg(name);
            return false;
        }
        if (option->valueName.isEmpty()) {
            if (equals >= 0) {
                *error = QStringLiteral("option %1 takes no value").arg(name);
                return false;
            }
            // Inserting into the hash replaces an earlier entry, so a repeated option keeps its
            // last value.
            out.options.insert(option->name, QString());
            continue;
        }
        QString value;
        if (equals >= 0) {
            value = arg.mid(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even if it starts with '-': "--home --yes"
            // gives --home the value "--yes".
            value = args.at(++i);
        } else {
            *error = QStringLiteral("option %1 needs a value (%1 %2)").arg(name, option->valueName);
            return false;
        }
        out.options.insert(option->name, value);
    }
    return true;
}

QString describe(std::span<const Option> options) {
    QString text;
    for (const Option& o : options) {
        QString left = o.valueName.isEmpty() ? o.name : o.name + u' ' + o.valueName;
        if (!o.shortName.isEmpty()) left = o.shortName + QStringLiteral(", ") + left;
        // A width of -24 pads the left column on the right to 24 characters, so the help texts
        // line up.
        text += QStringLiteral("  %1  %2\n").arg(left, -24).arg(o.help);
    }
    return text;
}

}  // namespace cli
