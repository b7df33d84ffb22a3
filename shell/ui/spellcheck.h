#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <memory>

class Hunspell;
class QTextDocument;

// A Hunspell dictionary. Dictionaries in a legacy 8-bit encoding are converted to and
// from it word by word.
class TSpellChecker {
public:
    ~TSpellChecker();
    TSpellChecker(const TSpellChecker &) = delete;
    TSpellChecker &operator=(const TSpellChecker &) = delete;

    // The dictionary of the two files, or none when either is missing or unreadable.
    static std::shared_ptr<TSpellChecker> Open(const QString &affFile, const QString &dicFile);
    // A dictionary by name ("en_US") from the system's folder of Hunspell dictionaries;
    // none when it is not installed.
    static std::shared_ptr<TSpellChecker> OpenInstalled(const QString &name);
    static QString installedFolder();
    // The English dictionary, opened once; none when it is not installed (spelling is
    // then simply off).
    static std::shared_ptr<TSpellChecker> Default();

    bool IsCorrect(const QString &word) const;
    QStringList Suggestions(const QString &word) const;

private:
    TSpellChecker() = default;
    QByteArray encode(const QString &word) const;
    QString decode(const std::string &word) const;

    std::unique_ptr<Hunspell> m_hunspell;
    bool m_utf8 = true;
    QByteArray m_encoding;
};

// Underlines the misspelt words of a document as it is edited (only the blocks that
// change are checked). The underline is layout decoration: it is not part of the
// text and is never stored.
class TSpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    TSpellHighlighter(QTextDocument *document, std::shared_ptr<TSpellChecker> checker);

    static QTextCharFormat misspeltFormat();
    static bool isMisspeltFormat(const QTextCharFormat &format);
    // The word under a position of the document, with its start; empty when there is none.
    static QString wordAt(const QTextDocument &document, int position, int *start = nullptr);

    const std::shared_ptr<TSpellChecker> &checker() const { return m_checker; }

protected:
    void highlightBlock(const QString &text) override;

private:
    std::shared_ptr<TSpellChecker> m_checker;
};
