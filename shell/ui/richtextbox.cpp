#include "shell/ui/richtextbox.h"

#include "shell/ui/guarded.h"
#include "shell/ui/richtext.h"

#include <QMouseEvent>

TRichTextBox::TRichTextBox(QWidget *parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    // The target as written: a URL would change it (a scheme comes back in lower case).
    connectGuarded(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        QString target = std::exchange(m_pressedAnchor, QString());
        if (target.isEmpty() || QUrl(target) != url)
            target = textCursor().charFormat().anchorHref();
        if (target.isEmpty() || QUrl(target) != url)
            target = url.toString();
        emit linkActivated(target);
    });
    adopt(new TRichTextDocument(this));
}

void TRichTextBox::adopt(TRichTextDocument *document)
{
    TRichTextDocument *old = m_document;
    m_document = document;
    setDocument(document);
    if (old && old != document)
        old->deleteLater();
}

void TRichTextBox::setStoredText(const QByteArray &stored)
{
    // Parsed before the box lays it out, so that no picture is looked for meanwhile.
    auto *document = new TRichTextDocument(this);
    document->setDefaultFont(font());
    LoadRichText(*document, stored);
    adopt(document);
}

void TRichTextBox::Clear()
{
    auto *document = new TRichTextDocument(this);
    document->setDefaultFont(font());
    adopt(document);
}

void TRichTextBox::mousePressEvent(QMouseEvent *event)
{
    m_pressedAnchor = anchorAt(event->position().toPoint());
    QTextBrowser::mousePressEvent(event);
}

QVariant TRichTextBox::loadResource(int, const QUrl &)
{
    return {};
}
