#pragma once
#include <QTextBrowser>

class TRichTextDocument;

// A read-only box for rich text out of records (clinical history, summaries, logs).
// It follows no link and loads nothing: a click on a link only reports the link's
// target, and pictures or style sheets the text names are never fetched.
class TRichTextBox : public QTextBrowser {
    Q_OBJECT
public:
    explicit TRichTextBox(QWidget *parent = nullptr);

    // The box's document; writing operations append to it.
    TRichTextDocument *richDocument() const { return m_document; }
    // Shows stored rich text (see LoadRichText).
    void setStoredText(const QByteArray &stored);
    // Starts a new, empty text (kept apart from the old one, which is dropped).
    void Clear();

    QVariant loadResource(int type, const QUrl &name) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;

signals:
    // The target of a link the user clicked or activated with the keyboard.
    void linkActivated(const QString &target);

private:
    void adopt(TRichTextDocument *document);

    TRichTextDocument *m_document = nullptr;
    QString m_pressedAnchor;
};
