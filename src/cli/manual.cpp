#include "cli/manual.h"

#include "cli/commands.h"

#include <QSet>

namespace cli {

namespace {

// Text as roff shows it: backslashes, minus signs and a leading dot or quote taken literally.
QString roff(QString text) {
    text.replace(u'\\', QStringLiteral("\\e"));
    text.replace(u'-', QStringLiteral("\\-"));
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        if (line.startsWith(u'.') || line.startsWith(u'\'')) line.prepend(QStringLiteral("\\&"));
    return lines.join(u'\n');
}

QString optionLine(const Option& o) {
    QString line = QStringLiteral("\\fB") + roff(o.name) + QStringLiteral("\\fR");
    if (!o.shortName.isEmpty()) line.prepend(QStringLiteral("\\fB") + roff(o.shortName) + QStringLiteral("\\fR, "));
    if (!o.valueName.isEmpty()) line += QStringLiteral(" \\fI") + roff(o.valueName) + QStringLiteral("\\fR");
    return line;
}

QString optionItems(const QList<Option>& options) {
    QString text;
    for (const Option& o : options) text += QStringLiteral(".TP\n%1\n%2\n").arg(optionLine(o), roff(o.help));
    return text;
}

QList<Option> ownOptionsOf(const Command& c) {
    QList<Option> own;
    for (const Option& o : commandOptions())
        if (c.options.contains(o.name)) own << o;
    return own;
}

// Every word a command line may start with: the commands and the groups ("cache").
QStringList firstWords() {
    QStringList words;
    for (const Command& c : commands()) {
        const QString first = c.name.section(u' ', 0, 0);
        if (!words.contains(first)) words << first;
    }
    return words;
}

// The commands of a group ("cache") by their second word.
QStringList groupWords(const QString& group) {
    QStringList words;
    for (const Command& c : commands())
        if (c.name.startsWith(group + u' ')) words << c.name.section(u' ', 1);
    return words;
}

QStringList groups() {
    QStringList out;
    for (const Command& c : commands())
        if (c.name.contains(u' ') && !out.contains(c.name.section(u' ', 0, 0))) out << c.name.section(u' ', 0, 0);
    return out;
}

QStringList optionNames(const QList<Option>& options) {
    QStringList names;
    for (const Option& o : options) {
        names << o.name;
        if (!o.shortName.isEmpty()) names << o.shortName;
    }
    return names;
}

QList<Option> globals() {
    QList<Option> out;
    for (const Option& o : globalOptions()) out << o;
    return out;
}

// What a value is completed with: a fixed choice ("ask|yes|no|all"), a folder, a file or nothing.
QStringList choicesOf(const Option& o) { return o.valueName.contains(u'|') ? o.valueName.split(u'|') : QStringList(); }
bool takesFolder(const Option& o) { return o.valueName == u"DIR"; }
bool takesFile(const Option& o) { return o.valueName == u"FILE"; }

// Commands whose operands are files on the disk (the rest name maps, archives or cached files).
bool operandsAreFiles(const Command& c) { return c.synopsis.contains(u"FILE") || c.synopsis.contains(u"PATH"); }

QString bash() {
    QString text = QStringLiteral(
        "# bash completion for tarrow-cli (written by tarrow-cli completion bash)\n"
        "_tarrow_cli() {\n"
        "    local cur prev words cword\n"
        "    _init_completion 2>/dev/null || { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]};"
        " words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; }\n"
        "    case $prev in\n");
    for (const Option& o : commandOptions()) {
        if (o.valueName.isEmpty()) continue;
        const QStringList choices = choicesOf(o);
        text += QStringLiteral("        %1) ").arg(o.name);
        if (!choices.isEmpty())
            text += QStringLiteral("COMPREPLY=($(compgen -W '%1' -- \"$cur\")); return;;\n").arg(choices.join(u' '));
        else if (takesFolder(o))
            text += QStringLiteral("COMPREPLY=($(compgen -d -- \"$cur\")); return;;\n");
        else if (takesFile(o))
            text += QStringLiteral("COMPREPLY=($(compgen -f -- \"$cur\")); return;;\n");
        else
            text += QStringLiteral("return;;\n");
    }
    text += QStringLiteral("    esac\n"
                           "    local i command=\"\"\n"
                           "    for ((i = 1; i < cword; i++)); do\n"
                           "        case ${words[i]} in -*) ;; *) command=\"$command${command:+ }${words[i]}\";; esac\n"
                           "    done\n"
                           "    local opts=\"%1\"\n"
                           "    case $command in\n")
                .arg(optionNames(globals()).join(u' '));
    for (const QString& group : groups())
        text += QStringLiteral("        %1) COMPREPLY=($(compgen -W '%2' -- \"$cur\")); return;;\n")
                    .arg(group, groupWords(group).join(u' '));
    for (const Command& c : commands()) {
        const QStringList own = optionNames(ownOptionsOf(c));
        text += QStringLiteral("        \"%1\"*) opts=\"$opts %2\"").arg(c.name, own.join(u' '));
        text += operandsAreFiles(c) ? QStringLiteral("; [[ $cur == -* ]] || { COMPREPLY=($(compgen -f -- \"$cur\")); return; };;\n")
                                    : QStringLiteral(";;\n");
    }
    text += QStringLiteral("        \"\") [[ $cur == -* ]] || { COMPREPLY=($(compgen -W '%1' -- \"$cur\")); return; };;\n"
                           "    esac\n"
                           "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
                           "}\n"
                           "complete -F _tarrow_cli tarrow-cli\n")
                .arg(firstWords().join(u' '));
    return text;
}

QString zshQuote(QString text) { return text.replace(u'\'', QStringLiteral("'\\''")).replace(u':', QStringLiteral("\\:")); }

QString zshSpec(const Option& o) {
    QString action;
    const QStringList choices = choicesOf(o);
    if (!choices.isEmpty()) action = QStringLiteral(":%1:(%2)").arg(o.valueName.toLower(), choices.join(u' '));
    else if (takesFolder(o)) action = QStringLiteral(":folder:_directories");
    else if (takesFile(o)) action = QStringLiteral(":file:_files");
    else if (!o.valueName.isEmpty()) action = QStringLiteral(":%1: ").arg(o.valueName.toLower());
    const QString help = QStringLiteral("[%1]").arg(zshQuote(o.help).replace(u'[', u'(').replace(u']', u')'));
    const QString suffix = o.valueName.isEmpty() ? QString() : QStringLiteral("=");
    if (o.shortName.isEmpty()) return QStringLiteral("'%1%2%3%4'").arg(o.name, suffix, help, action);
    return QStringLiteral("'(%1 %2)'{%1,%2%5}'%3%4'").arg(o.shortName, o.name, help, action, suffix);
}

QString zsh() {
    QString text = QStringLiteral("#compdef tarrow-cli\n"
                                  "# zsh completion for tarrow-cli (written by tarrow-cli completion zsh)\n"
                                  "_tarrow_cli() {\n"
                                  "    local -a commands globals\n"
                                  "    commands=(\n");
    for (const QString& word : firstWords()) {
        QString summary;
        for (const Command& c : commands())
            if (c.name == word) summary = c.summary;
        if (summary.isEmpty()) summary = QStringLiteral("%1 commands").arg(word);
        text += QStringLiteral("        '%1:%2'\n").arg(word, zshQuote(summary));
    }
    text += QStringLiteral("    )\n    globals=(\n");
    for (const Option& o : globalOptions()) text += QStringLiteral("        %1\n").arg(zshSpec(o));
    text += QStringLiteral("    )\n"
                           "    local -a words_left=(${words[2,CURRENT-1]:#-*})\n"
                           "    local command=\"${words_left[*]}\"\n"
                           "    case $command in\n");
    for (const QString& group : groups()) {
        text += QStringLiteral("        %1) _arguments -s $globals ':command:(%2)'; return;;\n")
                    .arg(group, groupWords(group).join(u' '));
    }
    for (const Command& c : commands()) {
        QStringList specs;
        for (const Option& o : ownOptionsOf(c)) specs << zshSpec(o);
        specs << (operandsAreFiles(c) ? QStringLiteral("'*:file:_files'") : QStringLiteral("'*: :'"));
        text += QStringLiteral("        \"%1\"*) _arguments -s $globals %2; return;;\n").arg(c.name, specs.join(u' '));
    }
    text += QStringLiteral("    esac\n"
                           "    _arguments -s $globals ':command:->command'\n"
                           "    [[ $state == command ]] && _describe command commands\n"
                           "}\n"
                           "_tarrow_cli \"$@\"\n");
    return text;
}

QString fishQuote(QString text) { return QStringLiteral("'") + text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'")) + u'\''; }

QString fishOption(const Option& o, const QString& condition) {
    QString line = QStringLiteral("complete -c tarrow-cli");
    if (!condition.isEmpty()) line += QStringLiteral(" -n ") + fishQuote(condition);
    line += QStringLiteral(" -l ") + o.name.mid(2);
    if (!o.shortName.isEmpty()) line += QStringLiteral(" -s ") + o.shortName.mid(1);
    const QStringList choices = choicesOf(o);
    if (!choices.isEmpty()) line += QStringLiteral(" -x -a ") + fishQuote(choices.join(u' '));
    else if (takesFolder(o)) line += QStringLiteral(" -x -a '(__fish_complete_directories)'");
    else if (takesFile(o)) line += QStringLiteral(" -r -F");
    else if (!o.valueName.isEmpty()) line += QStringLiteral(" -x");
    return line + QStringLiteral(" -d ") + fishQuote(o.help) + u'\n';
}

QString fish() {
    QString text = QStringLiteral("# fish completion for tarrow-cli (written by tarrow-cli completion fish)\n"
                                  "complete -c tarrow-cli -f\n");
    const QString none = QStringLiteral("not __fish_seen_subcommand_from ") + firstWords().join(u' ');
    for (const QString& word : firstWords()) {
        QString summary;
        for (const Command& c : commands())
            if (c.name == word) summary = c.summary;
        if (summary.isEmpty()) summary = QStringLiteral("%1 commands").arg(word);
        text += QStringLiteral("complete -c tarrow-cli -n %1 -a %2 -d %3\n").arg(fishQuote(none), word, fishQuote(summary));
    }
    for (const QString& group : groups())
        for (const Command& c : commands())
            if (c.name.startsWith(group + u' ')) {
                const QString condition = QStringLiteral("__fish_seen_subcommand_from %1; and not __fish_seen_subcommand_from %2")
                                              .arg(group, groupWords(group).join(u' '));
                text += QStringLiteral("complete -c tarrow-cli -n %1 -a %2 -d %3\n")
                            .arg(fishQuote(condition), c.name.section(u' ', 1), fishQuote(c.summary));
            }
    for (const Option& o : globalOptions()) text += fishOption(o, {});
    QSet<QString> done;
    for (const Command& c : commands()) {
        const QString last = c.name.section(u' ', -1);
        QString condition = QStringLiteral("__fish_seen_subcommand_from ") + last;
        if (c.name.contains(u' ')) condition.prepend(QStringLiteral("__fish_seen_subcommand_from %1; and ").arg(c.name.section(u' ', 0, 0)));
        for (const Option& o : ownOptionsOf(c)) text += fishOption(o, condition);
        if (operandsAreFiles(c) && !done.contains(c.name)) {
            done.insert(c.name);
            text += QStringLiteral("complete -c tarrow-cli -n %1 -F\n").arg(fishQuote(condition));
        }
    }
    return text;
}

}  // namespace

QString manualPage() {
    QString text = QStringLiteral(".TH TARROW\\-CLI 1 \"\" \"tarrow-cli %1\" \"User Commands\"\n"
                                  ".SH NAME\n"
                                  "tarrow\\-cli \\- install, uninstall and rescue UT2003 custom maps without a window\n"
                                  ".SH SYNOPSIS\n"
                                  ".B tarrow\\-cli\n"
                                  "[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n"
                                  ".SH DESCRIPTION\n%2\n")
                       .arg(QStringLiteral(TARROW_VERSION), roff(programDescription()));
    text += QStringLiteral(".SH COMMANDS\n");
    for (const Command& c : commands()) {
        text += QStringLiteral(".TP\n\\fB%1\\fR %2\n%3.\n").arg(roff(c.name), roff(c.synopsis), roff(c.summary.left(1).toUpper() + c.summary.mid(1)));
        // The help's lines, wrapped for a terminal of 100 columns, flow as one paragraph here.
        if (!c.details.isEmpty()) text += roff(QString(c.details).replace(u'\n', u' ')) + u'\n';
        const QList<Option> own = ownOptionsOf(c);
        if (!own.isEmpty()) {
            text += QStringLiteral(".RS\n");
            text += optionItems(own);
            text += QStringLiteral(".RE\n");
        }
    }
    text += QStringLiteral(".SH OPTIONS\nEvery command takes these.\n") + optionItems(globals());
    text += QStringLiteral(".SH EXIT STATUS\n%1\n").arg(roff(exitStatusText()));
    text += QStringLiteral(".SH FILES\n"
                           ".TP\n\\fBtarrow.ini\\fR\nthe settings of the program folder\n"
                           ".TP\n\\fBut2k3mapsv2.dat\\fR\nthe map database: every known archive and the files it brought\n"
                           ".TP\n\\fBsharedfiles.dat\\fR\nfiles several installed maps share, with their count\n"
                           ".TP\n\\fBmi_temp/\\fR\nwhere archives are unpacked; emptied after every command\n"
                           ".TP\n\\fBtarrow.lock\\fR\nthere while a command changes the files: which program holds the folder\n");
    return text;
}

QString completionScript(Shell shell) {
    switch (shell) {
    case Shell::Bash: return bash();
    case Shell::Zsh: return zsh();
    case Shell::Fish: return fish();
    }
    return {};
}

}  // namespace cli
