/*
 * Completes a tarrow-cli command line for the shells. complete strips the shell's quoting from the
 * typed words and walks them to find the options already given, any --home folder, and an option
 * still waiting for its value. It then offers one of these for the word being typed: an option's
 * values, option names, command names, or the command's operands. Offering keeps only words that
 * begin with the current word, each once. Reader answers from the program folder's files without
 * locking or writing. printCompletion prints a first line of files, folders or words, then one
 * word per line.
 */
#include "cli/completion.h"

#include "cache/cacheindex.h"
#include "cli/commands.h"
#include "cli/names.h"
#include "platform/terminal.h"
#include "session/session.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

namespace {

// The word as the shell would hand it to the program: 'a b', "a b" and a\ b give a b.
QString unquoted(const QString& word) {
    QString out;
    QChar quote;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        // Inside quotes only the matching quote ends them, and only within double quotes does a
        // backslash take the next character, so 'a\b' keeps its backslash; a trailing lone
        // backslash is kept as typed.
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            else if (quote == u'"' && c == u'\\' && i + 1 < word.size()) out += word.at(++i);
            else out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'\\' && i + 1 < word.size()) {
            out += word.at(++i);
        } else {
            out += c;
        }
    }
    return out;
}

QString expandedHome(const QString& path) {
    // Only "~" alone or a leading "~/" is expanded; "~user/x" is returned unchanged.
    if (path == u"~") return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

const Option* optionNamed(const QString& name) {
    // "-h" is looked up as "--help"; any other word must equal an option's name or its non-empty
    // short name exactly.
    const QString full = name == u"-h" ? QStringLiteral("--help") : name;
    for (const Option& o : commandOptions())
        if (o.name == full || (!o.shortName.isEmpty() && o.shortName == full)) return &o;
    return nullptr;
}

// The collection of the program folder as its files say, read only: no lock, no update, nothing written.
class Reader {
public:
    // configured_ records whether the settings loaded; when they did not, every query below gives
    // false or an empty list.
    explicit Reader(const QString& home) : session_(home) { configured_ = session_.loadSettings(); }

    bool collection(Collection& c) {
        if (!configured_ || !session_.maps.load(c.records, nullptr)) return false;
        const FolderLayout& layout = session_.state.layout;
        c.lists = maplists::build(c.records, QStringLiteral("ALL"), QStringLiteral("ALL"), layout.lookInSubdirs,
                                  layout.savedMaps);
        // The uninstall list may name a map more than once; only one of each is kept.
        c.lists.uninstall.removeDuplicates();
        return true;
    }
    QStringList cached() {
        if (!configured_) return {};
        const cacheindex::Listing listing = cacheindex::list(session_.state.layout.cache, false, false);
        // A failed listing offers nothing rather than a partial list.
        return listing.ok ? listing.all : QStringList();
    }
    QStringList gametypes() {
        QStringList out;
        if (configured_)
            for (const auto& entry : settings::filterEntries(session_.loaded.filterString)) out << entry.first;
        return out;
    }

private:
    ::Session session_;
    bool configured_ = false;
};

class Offering {
public:
    explicit Offering(QString current) : current_(std::move(current)) {}

    void add(const QString& word, const QString& description = {}) {
        // The prefix test ignores case, so "IN" keeps "install", but the duplicate test is exact
        // and the first description added for a word stays.
        if (!word.startsWith(current_, Qt::CaseInsensitive)) return;
        for (const auto& [w, d] : std::as_const(offer.words))
            if (w == word) return;
        offer.words.append({word, description});
    }
    void addAll(const QStringList& words) {
        for (const QString& w : words) add(w);
    }
    Offer offer;

private:
    QString current_;
};

void offerValue(Offering& o, const Option& option, const QString& prefix, Reader& reader) {
    // A value name such as "on|off" offers each choice behind the prefix, so after "--x=" it gives
    // "--x=on" and "--x=off"; DIR and FILE leave the choice to the shell, and any other option
    // offers nothing.
    if (option.valueName.contains(u'|')) {
        for (const QString& choice : option.valueName.split(u'|')) o.add(prefix + choice);
    } else if (option.valueName == u"DIR") {
        o.offer.also = Offer::Also::Folders;
    } else if (option.valueName == u"FILE") {
        o.offer.also = Offer::Also::Files;
    } else if (option.name == u"--gametype") {
        for (const QString& type : reader.gametypes()) o.add(prefix + type);
    }
}

// A word that is a path rather than a name: install takes archives from elsewhere by their path.
bool looksLikePath(const QString& word) {
    return word.contains(u'/') || word.startsWith(u'~') || word.startsWith(u'.');
}

void offerOperands(Offering& o, const Command& command, const QStringList& operands, const QString& current,
                   Reader& reader) {
    switch (command.takes) {
    case Takes::Nothing:
        return;
    case Takes::Files:
        o.offer.also = Offer::Also::Files;
        return;
    case Takes::Shell:
        if (operands.isEmpty()) o.addAll({QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("fish")});
        return;
    case Takes::ConfigPairs: {
        // The operands come in key and value pairs: an even count means a key comes next, an odd
        // one means the last operand is the key whose value is being typed, so ["subdirs"] offers
        // on and off.
        if (operands.size() % 2 == 0) {
            o.add(QStringLiteral("game"), QStringLiteral("the game folder"));
            o.add(QStringLiteral("maps"), QStringLiteral("the saved-maps folder"));
            o.add(QStringLiteral("demos"), QStringLiteral("the demos folder"));
            o.add(QStringLiteral("subdirs"), QStringLiteral("whether the saved-maps folder's sub-folders count"));
            o.add(QStringLiteral("gametypes"), QStringLiteral("additional gametypes"));
            return;
        }
        const QString key = operands.last().toLower();
        if (key == u"subdirs") o.addAll({QStringLiteral("on"), QStringLiteral("off")});
        else if (key == u"game" || key == u"maps" || key == u"demos") o.offer.also = Offer::Also::Folders;
        return;
    }
    case Takes::Cached:
        o.addAll(spellingsOf(cacheVocabulary(reader.cached())));
        return;
    case Takes::Installable:
        // A word with a slash or a leading "~" or "." is completed as a file; any other word falls
        // through to the collection's names.
        if (looksLikePath(current)) {
            o.offer.also = Offer::Also::Files;
            return;
        }
        [[fallthrough]];
    default: {
        // A pattern command is offered names only for its first operand.
        if (command.takes == Takes::Pattern && !operands.isEmpty()) return;
        Collection c;
        if (reader.collection(c)) o.addAll(spellingsOf(vocabularyOf(command.takes, c)));
        return;
    }
    }
}

}  // namespace

Offer complete(const QStringList& beforeAsTyped, const QString& currentAsTyped) {
    QStringList before;
    for (const QString& w : beforeAsTyped) before << unquoted(w);
    const QString current = unquoted(currentAsTyped);

    // Without --home the current folder is read; with several --home options the last one wins.
    QString home = QDir::currentPath();
    QStringList words;
    QStringList given;
    const Option* pending = nullptr;   // an option whose value comes next
    bool optionsEnded = false;
    for (const QString& word : std::as_const(before)) {
        if (pending) {
            if (pending->name == u"--home") home = expandedHome(word);
            pending = nullptr;
        } else if (!optionsEnded && word == u"--") {
            optionsEnded = true;
        } else if (!optionsEnded && word.startsWith(u'-') && word != u"-") {
            const qsizetype equals = word.indexOf(u'=');
            const Option* option = optionNamed(equals < 0 ? word : word.left(equals));
            if (!option) continue;
            given << option->name;
            if (option->valueName.isEmpty()) continue;
            // "--home DIR" leaves the option pending for the next word, while "--home=DIR" reads
            // the folder at once.
            if (equals < 0) pending = option;
            else if (option->name == u"--home") home = expandedHome(word.mid(equals + 1));
        } else {
            words << word;
        }
    }
    Reader reader(QFileInfo(home).absoluteFilePath());
    Offering o(current);
    // When the last word before the current one is an option still waiting for its value, the
    // current word is that value and nothing else is offered.
    if (pending) {
        offerValue(o, *pending, {}, reader);
        return o.offer;
    }
    // For "--name=..." the values are offered with "--name=" in front, because the shell replaces
    // the whole current word.
    if (!optionsEnded && current.startsWith(QStringLiteral("--")) && current.contains(u'=')) {
        const QString name = current.left(current.indexOf(u'='));
        if (const Option* option = optionNamed(name)) offerValue(o, *option, name + u'=', reader);
        return o.offer;
    }
    qsizetype used = 0;
    const Command* command = commandOf(words, &used);
    // The command's own options come first, then the global ones, skipping any already given;
    // short names are offered only while the current word is at most two characters long and does
    // not start with "--", such as "-" or "-v".
    if (!optionsEnded && current.startsWith(u'-')) {
        const auto offerOption = [&](const Option& option) {
            if (given.contains(option.name)) return;
            o.add(option.name, option.help);
            if (!option.shortName.isEmpty() && current.size() <= 2 && !current.startsWith(QStringLiteral("--")))
                o.add(option.shortName, option.help);
        };
        if (command)
            for (const Option& option : commandOptions())
                if (command->options.contains(option.name)) offerOption(option);
        for (const Option& option : globalOptions()) offerOption(option);
        return o.offer;
    }
    // With no words yet, each command's first word is offered, and a word shared by several names
    // is described as "cache commands"; after one word such as "cache", the second parts of names
    // starting "cache " are offered; past that, nothing.
    if (!command) {
        if (words.isEmpty()) {
            for (const Command& c : commands()) {
                const QString first = c.name.section(u' ', 0, 0);
                o.add(first, first == c.name ? c.summary : QStringLiteral("%1 commands").arg(first));
            }
        } else if (words.size() == 1) {
            for (const Command& c : commands())
                if (c.name.startsWith(words.first() + u' ')) o.add(c.name.section(u' ', 1), c.summary);
        }
        return o.offer;
    }
    // used is the number of words in the command's name, so the operands are the words after it.
    offerOperands(o, *command, words.mid(used), current, reader);
    return o.offer;
}

int printCompletion(const QStringList& args) {
    // The last argument is the word being typed and the rest come before it; with no arguments at
    // all the current word is empty.
    const Offer offer = complete(args.mid(0, args.size() - 1), args.value(args.size() - 1));
    QString text = offer.also == Offer::Also::Files     ? QStringLiteral("files\n")
                   : offer.also == Offer::Also::Folders ? QStringLiteral("folders\n")
                                                        : QStringLiteral("words\n");
    for (const auto& [word, description] : offer.words)
        text += description.isEmpty() ? word + u'\n' : word + u'\t' + description + u'\n';
    terminal::write(terminal::Stream::Output, text);
    // The status is 0 whatever was offered, even when nothing matched.
    return 0;
}

}  // namespace cli
