/*
 * Wraps a Hunspell dictionary and underlines misspelt words in a document. Open checks that both
 * files are readable and builds the Hunspell object. It then reads the dictionary's encoding, so
 * that words in any encoding other than UTF-8 are converted on every call. The highlighter and
 * wordAt both split text with the same word pattern, so the word found at a position is the one an
 * underline covers.
 */
#include "shell/ui/spellcheck.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>

#include <hunspell/hunspell.hxx>

namespace {

// Letters, with apostrophes inside a word ("don't"); digits end a word.
const QRegularExpression &wordPattern()
{
    // "don't" is one match, "abc123def" gives "abc" and "def", and in "dogs'" only "dogs" matches.
    static const QRegularExpression pattern(QStringLiteral("[\\p{L}\\p{M}]+(?:['\u2019][\\p{L}\\p{M}]+)*"));
    return pattern;
}

} // namespace

TSpellChecker::~TSpellChecker() = default;

std::shared_ptr<TSpellChecker> TSpellChecker::Open(const QString &affFile, const QString &dicFile)
{
    if (!QFileInfo(affFile).isReadable() || !QFileInfo(dicFile).isReadable())
        return {};
    std::shared_ptr<TSpellChecker> checker(new TSpellChecker);
    checker->m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(affFile).constData(),
                                                     QFile::encodeName(dicFile).constData());
    // The encoding is upper-cased for the comparison, so "utf-8" counts as UTF-8, and an empty
    // encoding is taken as UTF-8 too.
    checker->m_encoding = QByteArray::fromStdString(checker->m_hunspell->get_dict_encoding()).toUpper();
    checker->m_utf8 = checker->m_encoding.isEmpty() || checker->m_encoding == "UTF-8";
    // An encoding that QStringEncoder does not know gives no checker, rather than one that would
    // convert words wrongly.
    if (!checker->m_utf8 && !QStringEncoder(checker->m_encoding.constData()).isValid())
        return {};
    return checker;
}

QString TSpellChecker::installedFolder()
{
    return QStringLiteral("/usr/share/hunspell");
}

std::shared_ptr<TSpellChecker> TSpellChecker::OpenInstalled(const QString &name)
{
    const QString base = installedFolder() + QLatin1Char('/') + name;
    return Open(base + QStringLiteral(".aff"), base + QStringLiteral(".dic"));
}

std::shared_ptr<TSpellChecker> TSpellChecker::Default()
{
    // The local static is initialised once, on the first call. A null result is kept too, so a
    // dictionary installed later is not seen until the program restarts.
    static const std::shared_ptr<TSpellChecker> english = OpenInstalled(QStringLiteral("en_US"));
    return english;
}

QByteArray TSpellChecker::encode(const QString &word) const
{
    if (m_utf8)
        return word.toUtf8();
    QStringEncoder encoder(m_encoding.constData());
    return encoder.encode(word);
}

QString TSpellChecker::decode(const std::string &word) const
{
    const QByteArray bytes = QByteArray::fromStdString(word);
    if (m_utf8)
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(m_encoding.constData());
    return decoder.decode(bytes);
}

bool TSpellChecker::IsCorrect(const QString &word) const
{
    return m_hunspell->spell(encode(word).toStdString());
}

QStringList TSpellChecker::Suggestions(const QString &word) const
{
    QStringList out;
    for (const std::string &s : m_hunspell->suggest(encode(word).toStdString()))
        out << decode(s);
    return out;
}

TSpellHighlighter::TSpellHighlighter(QTextDocument *document, std::shared_ptr<TSpellChecker> checker)
    : QSyntaxHighlighter(document), m_checker(std::move(checker))
{
}

QTextCharFormat TSpellHighlighter::misspeltFormat()
{
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    format.setUnderlineColor(Qt::red);
    return format;
}

bool TSpellHighlighter::isMisspeltFormat(const QTextCharFormat &format)
{
    return format.underlineStyle() == QTextCharFormat::SpellCheckUnderline;
}

QString TSpellHighlighter::wordAt(const QTextDocument &document, int position, int *start)
{
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid())
        return {};
    // at is the offset within the block, and both ends of a match count. In "hello world", at = 5
    // gives "hello" and at = 6 gives "world". *start is set as a document position.
    const int at = position - block.position();
    auto it = wordPattern().globalMatch(block.text());
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart() <= at && at <= m.capturedEnd()) {
            if (start)
                *start = block.position() + int(m.capturedStart());
            return m.captured();
        }
    }
    return {};
}

void TSpellHighlighter::highlightBlock(const QString &text)
{
    // Without a checker no format is set, so nothing is underlined.
    if (!m_checker)
        return;
    const QTextCharFormat format = misspeltFormat();
    auto it = wordPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // Offsets are relative to the block, as setFormat expects, and only rejected words get the
        // underline.
        if (!m_checker->IsCorrect(m.captured()))
            setFormat(int(m.capturedStart()), int(m.capturedLength()), format);
    }
}
