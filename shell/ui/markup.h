#pragma once
// The small markup of hints, message windows and balloons: lines of text with bold,
// italic and underline, font colours (by the old colour names, "#rrggbb" or
// "$00bbggrr"), an indent to an x position, pictures of the shared image list, a
// horizontal rule and links. Line breaks are "\r", "\n" or "<br>".
//
// Texts in this markup are often written by other users (message notes), so the
// renderer loads nothing: a picture is either an image-list index ("idx:17") or a
// file inside the one folder its caller names (a tutorial's own pictures); links are
// only reported through linkClicked, never opened here.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <QWidget>

struct MarkupItem {
    enum class Kind { Text, Image, Indent, Rule, LineBreak };
    Kind kind = Kind::Text;
    QString text;   // Text: the words as shown
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor colour;  // invalid: the widget's text colour
    QString link;   // the target of the link the item is part of, if any
    int image = -1; // Image: an index of the shared image list
    QString imageFile; // Image: a picture file inside the allowed folder
    int indent = 0; // Indent: the x position the next item starts at
};

// pictureFolder: the only folder picture files may come from; empty allows none.
QVector<MarkupItem> ParseMarkup(const QString &markup, const QString &pictureFolder = {});
// The text a reader would see, line breaks as "\n" (for screen readers and copies).
QString MarkupPlainText(const QString &markup);
// A colour of the markup: an old colour name ("clRed", "clMoneyGreen"), "#rrggbb" or
// "$00bbggrr". An invalid colour for anything else.
QColor MarkupColour(const QString &name);
// Makes a name safe to put into markup: "<" becomes "[" and ">" becomes "]".
QString MarkupSafe(const QString &text);

// Shows a markup text. The height follows the text: with a wrap width set, lines are
// broken at spaces to stay within it.
class TMarkupLabel : public QWidget {
    Q_OBJECT
public:
    explicit TMarkupLabel(QWidget *parent = nullptr);

    void setMarkup(const QString &markup, const QString &pictureFolder = {});
    QString markup() const { return m_markup; }
    QString plainText() const;
    // 0: no wrapping (the default).
    void setWrapWidth(int width);
    int wrapWidth() const { return m_wrapWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The link target under a point, or empty.
    QString linkAt(const QPoint &pos) const;

signals:
    void linkClicked(const QString &target);
    // A click that was not on a link (a balloon closes on it).
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Placed {
        int item = -1; // into m_items
        QRect rect;
        QString text; // a piece of a text item (wrapping splits them)
    };
    void relayout();
    QFont fontOf(const MarkupItem &item) const;
    QPixmap pictureOf(const MarkupItem &item) const;

    QString m_markup;
    QString m_folder;
    QVector<MarkupItem> m_items;
    QVector<Placed> m_placed;
    QVector<int> m_rules; // y positions of horizontal rules
    QSize m_size;
    int m_wrapWidth = 0;
    QString m_hoverLink;
};
