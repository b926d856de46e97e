/*
 * Writes the roff manual page and the bash, zsh and fish completion scripts from the command table
 * and option lists. manualPage walks every command with its own options, then adds the global
 * options, exit status and files. All table text passes through roff, so it prints literally. Each
 * completion script is fixed text that runs the typed program's hidden __complete. It reads the
 * first line as the kind of offer and the rest as words with optional descriptions.
 */
#include "cli/manual.h"

#include "cli/commands.h"

#include <QSet>

namespace cli {

namespace {

// Text as roff shows it: backslashes, minus signs and a leading dot or quote taken literally.
QString roff(QString text) {
    // Backslashes are replaced first, so the backslash of each added \- is not escaped again.
    text.replace(u'\\', QStringLiteral("\\e"));
    text.replace(u'-', QStringLiteral("\\-"));
    QStringList lines = text.split(u'\n');
    // A leading dot or quote would start a roff request; the zero-width \& before it keeps the
    // line as text.
    for (QString& line : lines)
        if (line.startsWith(u'.') || line.startsWith(u'\'')) line.prepend(QStringLiteral("\\&"));
    return lines.join(u'\n');
}

// Bold name, preceded by the bold short name and a comma when there is one, then the value name in
// italics, e.g. -x, --name VALUE.
QString optionLine(const Option& o) {
    QString line = QStringLiteral("\\fB") + roff(o.name) + QStringLiteral("\\fR");
    if (!o.shortName.isEmpty()) line.prepend(QStringLiteral("\\fB") + roff(o.shortName) + QStringLiteral("\\fR, "));
    if (!o.valueName.isEmpty()) line += QStringLiteral(" \\fI") + roff(o.valueName) + QStringLiteral("\\fR");
    return line;
}

// One .TP item per option: the option line as the tag, its help as the indented paragraph below.
QString optionItems(const QList<Option>& options) {
    QString text;
    for (const Option& o : options) text += QStringLiteral(".TP\n%1\n%2\n").arg(optionLine(o), roff(o.help));
    return text;
}

// Keeps commandOptions' order, taking those the command lists by name; a listed name
// commandOptions lacks is dropped.
QList<Option> ownOptionsOf(const Command& c) {
    QList<Option> own;
    for (const Option& o : commandOptions())
        if (c.options.contains(o.name)) own << o;
    return own;
}

// Gathers the global options into a QList for optionItems.
QList<Option> globals() {
    QList<Option> out;
    for (const Option& o : globalOptions()) out << o;
    return out;
}

// The scripts are thin: tarrow-cli itself says what fits the word under the cursor (`tarrow-cli
// __complete WORD... CURRENT`, see completion.h): its first line "files", "folders" or "words" (the shell
// adds its own file or folder completion for the first two), then a word a line, a tab before its
// description. The program asked is the one typed, so a tarrow-cli that is not on PATH completes too.

QString bash() {
    // Uses _init_completion when present; otherwise it splits COMP_LINE up to the cursor itself, a
    // trailing space meaning an empty current word. When the typed program is not found by type
    // -P, tarrow-cli on PATH is asked. Each offered word is quoted with %q and its description
    // after the tab is dropped. When bash breaks words at =, the text up to and including the = is
    // stripped from each reply, so only the value is replaced.
    return QStringLiteral(R"(# bash completion for tarrow-cli (written by tarrow-cli completion bash)
_tarrow_cli() {
    local cur prev words cword split
    if declare -F _init_completion >/dev/null; then
        _init_completion -n = || return
    else
        read -ra words <<< "${COMP_LINE:0:COMP_POINT}"
        if [[ ${COMP_LINE:0:COMP_POINT} == *[[:space:]] ]]; then cur=""; else cur=${words[-1]}; unset 'words[-1]'; fi
        words+=("$cur")
        cword=$((${#words[@]} - 1))
    fi
    local program=${words[0]}
    [[ $program == \~/* ]] && program=$HOME/${program#\~/}
    type -P "$program" >/dev/null || program=tarrow-cli
    local kind line quoted
    COMPREPLY=()
    {
        IFS= read -r kind
        while IFS=$'\t' read -r line _; do
            printf -v quoted '%q' "$line"
            COMPREPLY+=("$quoted")
        done
    } < <("$program" __complete "${words[@]:1:cword-1}" "$cur" 2>/dev/null)
    # bash replaces only what follows the = of --option=value.
    if [[ $cur == *=* && $COMP_WORDBREAKS == *=* ]]; then
        local i
        for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=${COMPREPLY[i]#"${cur%%=*}="}; done
        cur=${cur#*=}
    fi
    case $kind in
        files)
            if declare -F _filedir >/dev/null; then _filedir; else compopt -o filenames; COMPREPLY+=($(compgen -f -- "$cur")); fi;;
        folders)
            if declare -F _filedir >/dev/null; then _filedir -d; else compopt -o filenames; COMPREPLY+=($(compgen -d -- "$cur")); fi;;
    esac
}
complete -F _tarrow_cli tarrow-cli
)");
}

// Quoting is undone with (Q) before the words reach __complete. Lines with a tab go to _describe,
// colons in the word escaped because _describe splits word and description at a colon. The others
// go to compadd, and both match letters without regard to case.
QString zsh() {
    return QStringLiteral(R"(#compdef tarrow-cli
# zsh completion for tarrow-cli (written by tarrow-cli completion zsh)
_tarrow_cli() {
    local program=${words[1]} kind line ret=1
    local -a lines described plain
    [[ $program == \~/* ]] && program=$HOME/${program#\~/}
    (( $+commands[$program] )) || [[ -x $program ]] || program=tarrow-cli
    lines=("${(@f)$("$program" __complete "${(@Q)words[2,CURRENT-1]}" "${(Q)PREFIX}" 2>/dev/null)}")
    kind=${lines[1]}
    for line in "${(@)lines[2,-1]}"; do
        [[ -z $line ]] && continue
        if [[ $line == *$'\t'* ]]; then
            described+=("${${line%%$'\t'*}//:/\\:}:${line#*$'\t'}")
        else
            plain+=("$line")
        fi
    done
    (( $#described )) && _describe -t words 'tarrow-cli' described -M 'm:{a-zA-Z}={A-Za-z}' && ret=0
    (( $#plain )) && compadd -M 'm:{a-zA-Z}={A-Za-z}' -a plain && ret=0
    case $kind in
        files) _files && ret=0;;
        folders) _directories && ret=0;;
    esac
    return ret
}
_tarrow_cli "$@"
)");
}

// Lines are echoed as they stand, tab included, and fish shows the text after a tab as the
// description. The -f in complete turns fish's own file completion off, so paths are offered only
// when the first line asks.
QString fish() {
    return QStringLiteral(R"(# fish completion for tarrow-cli (written by tarrow-cli completion fish)
function __tarrow_cli_complete
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l program $tokens[1]
    string match -q '~/*' -- $program; and set program $HOME/(string sub -s 3 -- $program)
    command -q $program; or set program tarrow-cli
    set -l lines ($program __complete $tokens[2..-1] $current 2>/dev/null)
    for line in $lines[2..-1]
        echo $line
    end
    switch "$lines[1]"
        case files
            __fish_complete_path $current
        case folders
            __fish_complete_directories $current ''
    end
end
complete -c tarrow-cli -f -a '(__tarrow_cli_complete)'
)");
}

}  // namespace

// %1 is the build's TARROW_VERSION macro; the description comes from programDescription.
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
        // The summary gets a capital first letter and a full stop: "show a map's title, ..."
        // becomes "Show a map's title, ...".
        text += QStringLiteral(".TP\n\\fB%1\\fR %2\n%3.\n").arg(roff(c.name), roff(c.synopsis), roff(c.summary.left(1).toUpper() + c.summary.mid(1)));
        // The help's lines, wrapped for a terminal of 100 columns, flow as one paragraph here.
        if (!c.details.isEmpty()) text += roff(QString(c.details).replace(u'\n', u' ')) + u'\n';
        // A command's own options are nested under it with .RS and .RE; the global options appear
        // once, under OPTIONS.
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
                           ".TP\n\\fBbackups/\\fR, \\fBbackups.dat\\fR\nthe game files maps replaced, kept until the last "
                           "map holding each is uninstalled, and the index of them, of the help files and of the merged "
                           "registration lists\n"
                           ".TP\n\\fBsharedfiles.undo\\fR, \\fBuninstall.undo\\fR\nthe journals: there only while an "
                           "install places a map or an uninstall deletes files; a command killed meanwhile is taken back "
                           "or finished at the next start\n"
                           ".TP\n\\fBmapfiles.checked\\fR\na note that the records of maps installed by an earlier version "
                           "were checked against their archives once\n"
                           ".TP\n\\fBut2k3mapsv2.damaged\\fR\nthe bytes of a damaged map database, kept by "
                           "\\fBcheck \\-\\-repair\\fR\n"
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
    // Reached only with a value outside the three enumerators.
    return {};
}

}  // namespace cli
