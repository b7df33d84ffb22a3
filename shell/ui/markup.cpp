/*
 * Turns the small markup into a flat list of MarkupItem values, then lays the list out and paints
 * it in TMarkupLabel. Parser walks the text once and keeps depth counters for bold, italic and
 * underline, a stack of font colours and the current link. current() stamps each text run or tag
 * result with that state, so items carry their own formatting instead of nesting. setMarkup
 * parses, relayout turns the items into placed rectangles (m_placed) and rule heights (m_rules),
 * and paintEvent draws them while linkAt searches them for hover and clicks. A font change reruns
 * relayout, because every width and the line height come from the font.
 */
#include "shell/ui/markup.h"

#include "shell/ui/imagelist.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

namespace {

// The old colour names with their values.
const QHash<QString, QRgb> &namedColours()
{
    static const QHash<QString, QRgb> colours = {
        {QStringLiteral("clblack"), 0x000000},     {QStringLiteral("clmaroon"), 0x800000},
        {QStringLiteral("clgreen"), 0x008000},     {QStringLiteral("clolive"), 0x808000},
        {QStringLiteral("clnavy"), 0x000080},      {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x008080},      {QStringLiteral("clgray"), 0x808080},
        {QStringLiteral("clsilver"), 0xC0C0C0},    {QStringLiteral("clred"), 0xFF0000},
        {QStringLiteral("cllime"), 0x00FF00},      {QStringLiteral("clyellow"), 0xFFFF00},
        {QStringLiteral("clblue"), 0x0000FF},      {QStringLiteral("clfuchsia"), 0xFF00FF},
        {QStringLiteral("claqua"), 0x00FFFF},      {QStringLiteral("clwhite"), 0xFFFFFF},
        {QStringLiteral("clmoneygreen"), 0xC0DCC0}, {QStringLiteral("clskyblue"), 0xA6CAF0},
        {QStringLiteral("clcream"), 0xFFFBF0},     {QStringLiteral("clmedgray"), 0xA4A0A0},
        {QStringLiteral("clltgray"), 0xC0C0C0},    {QStringLiteral("cldkgray"), 0x808080},
    };
    return colours;
}

// Returns early when there is no '&'. "&amp;" is replaced last, so "&amp;lt;" ends as the literal
// "&lt;" and is not decoded a second time into "<".
QString decodeEntities(QString text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
    text.replace(QStringLiteral("&nbsp;"), QString(QChar(0xA0)), Qt::CaseInsensitive);
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    return text;
}

// The value of one attribute of a tag body such as `font color="clRed"`.
QString attribute(const QString &tag, const QString &name)
{
    // Captures a name, then a value in double quotes (group 2), in single quotes (group 3), or
    // bare up to whitespace, a quote or '>' (group 4). The pattern is static, so it is compiled
    // once.
    static const QRegularExpression pattern(
        QStringLiteral("([A-Za-z]+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"));
    for (auto it = pattern.globalMatch(tag); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Only one of groups 2 to 4 takes part in a match, and the others report capturedStart -1.
        // This is how color="" yields an empty value instead of being skipped. The first attribute
        // whose name matches, ignoring case, wins.
        for (int group = 2; group <= 4; ++group)
            if (m.capturedStart(group) >= 0)
                return decodeEntities(m.captured(group));
    }
    // A missing attribute gives an empty string, which callers treat as absent: MarkupColour
    // returns an invalid colour and toInt returns 0.
    return {};
}

// A picture file named by a tutorial page, when it lies inside the allowed folder.
QString allowedPicture(const QString &source, const QString &folder)
{
    // Any ':' is refused, which rules out drive letters and prefixes such as "idx:". An empty
    // folder allows no file at all.
    if (folder.isEmpty() || source.isEmpty() || source.contains(QLatin1Char(':')))
        return {};
    // Canonical paths resolve links and "..", so the prefix test below compares real locations. A
    // folder that does not exist canonicalises to empty and is refused.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return {};
    QString path = source;
    // Backslashes become '/', so a page's backslash paths resolve into subfolders of the root.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo file(QDir(root).filePath(path));
    const QString canonical = file.canonicalFilePath();
    // The trailing '/' keeps a sibling folder named root plus more letters from passing. The
    // canonical path is empty for a missing file, and isFile rejects folders. For example, with
    // root /a/pics, the source "../x.png" becomes /a/x.png and fails the prefix test.
    if (canonical.isEmpty() || !file.isFile() || !canonical.startsWith(root + QLatin1Char('/')))
        return {};
    return canonical;
}

// Single use: all state builds up in its members, which is why ParseMarkup makes a new Parser for
// each call.
class Parser {
public:
    Parser(const QString &folder) : m_folder(folder) {}

    QVector<MarkupItem> parse(const QString &markup)
    {
        const int n = int(markup.size());
        for (int i = 0; i < n; ++i) {
            const QChar c = markup[i];
            // A "\r\n" pair, a lone '\r' and a lone '\n' each give exactly one LineBreak item.
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                if (c == QLatin1Char('\r') && i + 1 < n && markup[i + 1] == QLatin1Char('\n'))
                    ++i;
                add(MarkupItem::Kind::LineBreak);
                continue;
            }
            // A '<' opens a tag only when a letter or '/' follows it and the next '>' comes before
            // any other '<'; otherwise it stays as text. For "x<b<i>", the '<' at index 1 finds
            // '>' at 5 but another '<' at 3, so it is kept as text, and "<i>" at index 3 becomes a
            // tag.
            if (c == QLatin1Char('<') && i + 1 < n && (markup[i + 1].isLetter() || markup[i + 1] == QLatin1Char('/'))) {
                const int close = int(markup.indexOf(QLatin1Char('>'), i + 1));
                const int reopen = int(markup.indexOf(QLatin1Char('<'), i + 1));
                if (close > 0 && (reopen < 0 || reopen > close)) {
                    // The body goes to tag() without its brackets, and i jumps to the '>' so that
                    // the loop resumes after it.
                    tag(markup.mid(i + 1, close - i - 1).trimmed());
                    i = close;
                    continue;
                }
            }
            // Plain characters collect in m_text, and entities are decoded once for the whole run
            // when it is flushed.
            m_text += c;
        }
        // Text at the end has no later tag or line break to flush it.
        flush();
        return m_items;
    }

private:
    // Turns the pending text into one Text item with the formatting in force now. It must run
    // before any state change, so that text in front of a tag keeps the earlier formatting.
    void flush()
    {
        if (m_text.isEmpty())
            return;
        MarkupItem item = current(MarkupItem::Kind::Text);
        item.text = decodeEntities(m_text);
        m_text.clear();
        m_items << item;
    }

    // The counters are depths, so in "<b><b>x</b>y</b>" the y stays bold. The colour is the top of
    // the stack, or invalid when the stack is empty.
    MarkupItem current(MarkupItem::Kind kind) const
    {
        MarkupItem item;
        item.kind = kind;
        item.bold = m_bold > 0;
        item.italic = m_italic > 0;
        item.underline = m_underline > 0;
        item.colour = m_colours.isEmpty() ? QColor() : m_colours.last();
        item.link = m_link;
        return item;
    }

    void add(MarkupItem::Kind kind)
    {
        flush();
        m_items << current(kind);
    }

    void tag(const QString &body)
    {
        // The name is everything up to the first whitespace or '/', lowercased, so "br/", "BR /"
        // and "br" all give "br".
        const bool closing = body.startsWith(QLatin1Char('/'));
        const QString rest = closing ? body.mid(1).trimmed() : body;
        const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[\\s/]")));
        const QString name = (end < 0 ? rest : rest.left(end)).toLower();
        // Flushed before any of the state changes below, for the reason given at flush().
        flush();
        // A closing tag never takes a depth below zero, so a stray "</b>" does nothing and cannot
        // cancel a later "<b>".
        auto counter = [&](int &depth) { depth = closing ? qMax(0, depth - 1) : depth + 1; };
        if (name == QLatin1String("b") || name == QLatin1String("strong"))
            counter(m_bold);
        else if (name == QLatin1String("i") || name == QLatin1String("em"))
            counter(m_italic);
        else if (name == QLatin1String("u"))
            counter(m_underline);
        else if (name == QLatin1String("font")) {
            if (closing) {
                // A "</font>" with no font open is ignored.
                if (!m_colours.isEmpty())
                    m_colours.removeLast();
            } else {
                // An opening font tag always pushes exactly one entry. Without a usable colour it
                // repeats the current one (or an invalid one), so each "</font>" removes only what
                // its own tag added.
                const QColor colour = MarkupColour(attribute(rest, QStringLiteral("color")));
                m_colours << (colour.isValid() ? colour : (m_colours.isEmpty() ? QColor() : m_colours.last()));
            }
        } else if (name == QLatin1String("a")) {
            // Links do not nest. Every "<a>" replaces the target and every "</a>" clears it, and
            // an "<a>" without href leaves an empty link, which means no link.
            m_link = closing ? QString() : attribute(rest, QStringLiteral("href"));
        } else if (!closing && name == QLatin1String("ind")) {
            MarkupItem item = current(MarkupItem::Kind::Indent);
            // A negative or unreadable x becomes 0.
            item.indent = qMax(0, attribute(rest, QStringLiteral("x")).toInt());
            m_items << item;
        } else if (!closing && name == QLatin1String("img")) {
            const QString source = attribute(rest, QStringLiteral("src"));
            MarkupItem item = current(MarkupItem::Kind::Image);
            // The prefix is matched ignoring case. An "idx:" picture must parse as a non-negative
            // integer ("idx:17" gives 17), and any other source must pass allowedPicture. A
            // picture that fails adds no item at all.
            if (source.startsWith(QLatin1String("idx:"), Qt::CaseInsensitive)) {
                bool ok = false;
                item.image = source.mid(4).trimmed().toInt(&ok);
                if (ok && item.image >= 0)
                    m_items << item;
            } else {
                item.imageFile = allowedPicture(source, m_folder);
                if (!item.imageFile.isEmpty())
                    m_items << item;
            }
        } else if (!closing && name == QLatin1String("hr")) {
            m_items << current(MarkupItem::Kind::Rule);
        } else if (name == QLatin1String("br")) {
            m_items << current(MarkupItem::Kind::LineBreak);
        }
        // Any other tag is left out.
    }

    QString m_folder;
    QVector<MarkupItem> m_items;
    QString m_text;
    // Nesting depths of the open b/strong, i/em and u tags; an item has a style while its depth is
    // above zero.
    int m_bold = 0;
    int m_italic = 0;
    int m_underline = 0;
    // One entry for each font tag that is still open.
    QVector<QColor> m_colours;
    // Target of the open link; empty outside links.
    QString m_link;
};

} // namespace

// Builds a fresh Parser for each call, so no state carries over between texts.
QVector<MarkupItem> ParseMarkup(const QString &markup, const QString &pictureFolder)
{
    return Parser(pictureFolder).parse(markup);
}

// Parses with no picture folder; file pictures are dropped, but images add nothing to plain text
// anyway.
QString MarkupPlainText(const QString &markup)
{
    QString text;
    for (const MarkupItem &item : ParseMarkup(markup)) {
        switch (item.kind) {
        case MarkupItem::Kind::Text: text += item.text; break;
        // An indent becomes a single space, unless the text is empty or already ends in a space or
        // line break, so "a<ind x=40>b" reads "a b".
        case MarkupItem::Kind::Indent:
            if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char(' ')))
                text += QLatin1Char(' ');
            break;
        // A rule reads as a line break, the same as "<br>".
        case MarkupItem::Kind::Rule:
        case MarkupItem::Kind::LineBreak: text += QLatin1Char('\n'); break;
        case MarkupItem::Kind::Image: break;
        }
    }
    return text;
}

QColor MarkupColour(const QString &name)
{
    // Trimmed and lowercased, so "clRed" and " CLRED " both match the table.
    const QString key = name.trimmed().toLower();
    if (key.isEmpty())
        return {};
    const auto found = namedColours().constFind(key);
    if (found != namedColours().constEnd())
        return QColor::fromRgb(*found);
    // '#' must be followed by exactly six characters; QColor::fromString then gives an invalid
    // colour if they are not hex.
    if (key.startsWith(QLatin1Char('#')) && key.size() == 7) {
        const QColor colour = QColor::fromString(key);
        return colour;
    }
    if (key.startsWith(QLatin1Char('$'))) {
        bool ok = false;
        // The hex digits are in blue-green-red order with red in the low byte: "$000000FF" gives
        // red 255. The masks ignore bits above 24, and more than eight digits fail toUInt and fall
        // through to an invalid colour.
        const uint bgr = key.mid(1).toUInt(&ok, 16);
        if (ok)
            return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    }
    return {};
}

QString MarkupSafe(const QString &text)
{
    // The replaced characters stay readable, and the parser can no longer start a tag, because a
    // tag only begins at '<'.
    QString safe = text;
    safe.replace(QLatin1Char('<'), QLatin1Char('['));
    safe.replace(QLatin1Char('>'), QLatin1Char(']'));
    return safe;
}

TMarkupLabel::TMarkupLabel(QWidget *parent) : QWidget(parent)
{
    // Mouse tracking delivers mouseMoveEvent without a pressed button, which link hover needs. The
    // fixed vertical policy makes layouts use the height relayout stores in m_size.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TMarkupLabel::setMarkup(const QString &markup, const QString &pictureFolder)
{
    m_markup = markup;
    m_folder = pictureFolder;
    m_items = ParseMarkup(markup, pictureFolder);
    // The old links are gone, so any hover state is dropped.
    m_hoverLink.clear();
    const QString plain = plainText();
    // The accessible name is the first line of the plain text, and the description is all of it.
    setAccessibleName(plain.section(QLatin1Char('\n'), 0, 0));
    setAccessibleDescription(plain);
    relayout();
}

QString TMarkupLabel::plainText() const
{
    return MarkupPlainText(m_markup);
}

void TMarkupLabel::setWrapWidth(int width)
{
    // A negative width is clamped to 0, which means no wrapping.
    m_wrapWidth = qMax(0, width);
    relayout();
}

QSize TMarkupLabel::sizeHint() const
{
    return m_size;
}

QFont TMarkupLabel::fontOf(const MarkupItem &item) const
{
    // Every item starts from the widget font. A link is always underlined, even without "<u>".
    QFont f = font();
    f.setBold(item.bold);
    f.setItalic(item.italic);
    f.setUnderline(item.underline || !item.link.isEmpty());
    return f;
}

QPixmap TMarkupLabel::pictureOf(const MarkupItem &item) const
{
    // Parser gives an Image item either a non-negative index or a file path, so the index is
    // checked first.
    if (item.image >= 0)
        return ImageListPixmap(item.image);
    if (!item.imageFile.isEmpty())
        return QPixmap(item.imageFile);
    return {};
}

void TMarkupLabel::relayout()
{
    m_placed.clear();
    m_rules.clear();
    const QFontMetrics plain(font());
    // One fixed line height from the widget font, at least 16 pixels, so bold text or pictures
    // never change it.
    const int lineHeight = qMax(plain.height(), 16);
    int x = 0, y = 0, widest = 0;
    bool lineUsed = false;
    auto newLine = [&] {
        y += lineHeight;
        x = 0;
        lineUsed = false;
    };
    for (int i = 0; i < m_items.size(); ++i) {
        const MarkupItem &item = m_items[i];
        switch (item.kind) {
        case MarkupItem::Kind::LineBreak:
            newLine();
            break;
        case MarkupItem::Kind::Indent:
            // An indent moves x forward to its position, never back: an indent of 40 after 60
            // pixels of text leaves x at 60.
            x = qMax(x, item.indent);
            lineUsed = true;
            break;
        case MarkupItem::Kind::Rule:
            // A rule takes a line of its own. With a line height of 16 and text on the first line,
            // newLine sets y to 16, the rule is drawn at 24, and the next item starts at y 32.
            if (lineUsed || x > 0)
                newLine();
            m_rules << y + lineHeight / 2;
            newLine();
            break;
        case MarkupItem::Kind::Image: {
            const QPixmap picture = pictureOf(item);
            // A missing picture keeps a 16 by 16 space.
            const QSize size = picture.isNull() ? QSize(16, 16) : picture.deviceIndependentSize().toSize();
            // Wrapping needs x > 0, so an item wider than the wrap width on an empty line is
            // placed anyway rather than breaking forever.
            if (m_wrapWidth > 0 && x > 0 && x + size.width() > m_wrapWidth)
                newLine();
            // Centred in the line; a picture taller than the line starts at the line's top.
            m_placed.append({i, QRect(x, y + qMax(0, (lineHeight - size.height()) / 2), size.width(), size.height()), {}});
            x += size.width();
            widest = qMax(widest, x);
            lineUsed = true;
            break;
        }
        case MarkupItem::Kind::Text: {
            const QFontMetrics fm(fontOf(item));
            // Words with the spaces after them, so that a wrap drops only spaces.
            static const QRegularExpression words(QStringLiteral("\\S*\\s*"));
            QString piece;
            int pieceX = x;
            // Emits the words gathered for the current line as one Placed. The widest width leaves
            // out trailing spaces, so spaces at a line end do not widen the widget, unless the
            // piece is only spaces.
            auto place = [&] {
                if (piece.isEmpty())
                    return;
                const int w = fm.horizontalAdvance(piece);
                m_placed.append({i, QRect(pieceX, y, w, lineHeight), piece});
                widest = qMax(widest, pieceX + fm.horizontalAdvance(piece.trimmed().isEmpty() ? piece : piece.trimmed()));
                piece.clear();
            };
            for (auto it = words.globalMatch(item.text); it.hasNext();) {
                const QString word = it.next().captured(0);
                if (word.isEmpty())
                    continue;
                // The wrap test uses the word's width without its trailing spaces. With a wrap
                // width of 100, x at 60 and "word " measuring 35 without the space and 40 with it,
                // the word stays on the line and x becomes 100.
                const int visible = fm.horizontalAdvance(QString(word).remove(QRegularExpression(QStringLiteral("\\s+$"))));
                if (m_wrapWidth > 0 && x > 0 && x + visible > m_wrapWidth) {
                    place();
                    newLine();
                    pieceX = x;
                    // A word of only spaces that would overflow is dropped, so the new line does
                    // not start with spaces.
                    if (word.trimmed().isEmpty())
                        continue;
                }
                piece += word;
                // x advances by the full width, spaces included.
                x += fm.horizontalAdvance(word);
                lineUsed = true;
            }
            place();
            break;
        }
        }
    }
    // A line with content counts in full, so two lines at 16 give 32. After a closing line break,
    // y already points past the last line, so that empty line is not counted, but the height is
    // never below one line. No items still gives one line.
    const int height = (lineUsed || x > 0 || m_items.isEmpty()) ? y + lineHeight : qMax(y, lineHeight);
    m_size = QSize(widest, height);
    // updateGeometry makes the layout read the new sizeHint; update repaints.
    updateGeometry();
    update();
}

QString TMarkupLabel::linkAt(const QPoint &pos) const
{
    // Returns the first placed rectangle under the point whose item has a link; pictures inside a
    // link count too.
    for (const Placed &p : m_placed)
        if (p.rect.contains(pos) && !m_items[p.item].link.isEmpty())
            return m_items[p.item].link;
    return {};
}

void TMarkupLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (const Placed &p : m_placed) {
        const MarkupItem &item = m_items[p.item];
        if (item.kind == MarkupItem::Kind::Image) {
            painter.drawPixmap(p.rect, pictureOf(item));
            continue;
        }
        // Text uses its own colour or the palette's text colour. A link turns red while hovered,
        // and otherwise uses its font colour or the palette's link colour. Hover compares targets,
        // so every piece with the same target turns red together.
        QColor colour = item.colour.isValid() ? item.colour : palette().color(QPalette::WindowText);
        if (!item.link.isEmpty())
            colour = item.link == m_hoverLink ? QColor(Qt::red) : (item.colour.isValid() ? item.colour : palette().color(QPalette::Link));
        painter.setPen(colour);
        painter.setFont(fontOf(item));
        // Each Placed holds at most one line of a text item, drawn on a single line and centred in
        // its line-height rectangle.
        painter.drawText(p.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, p.text);
    }
    // Rules span the whole widget width, not only the laid-out width.
    painter.setPen(palette().color(QPalette::Mid));
    for (int y : std::as_const(m_rules))
        painter.drawLine(0, y, width(), y);
}

void TMarkupLabel::mouseMoveEvent(QMouseEvent *event)
{
    const QString link = linkAt(event->position().toPoint());
    // Repaints and changes the cursor only when the link under the pointer changes.
    if (link != m_hoverLink) {
        m_hoverLink = link;
        setCursor(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TMarkupLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Other buttons go to the base class. A left release emits clicked or linkClicked and is not
    // passed on.
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QString link = linkAt(event->position().toPoint());
    // A release anywhere off a link, empty space included, counts as a plain click.
    if (link.isEmpty())
        emit clicked();
    else
        emit linkClicked(link);
}

void TMarkupLabel::leaveEvent(QEvent *event)
{
    // Clears the hover state so the link stops showing red after the pointer leaves; unsetCursor
    // returns to the inherited cursor.
    if (!m_hoverLink.isEmpty()) {
        m_hoverLink.clear();
        unsetCursor();
        update();
    }
    QWidget::leaveEvent(event);
}

void TMarkupLabel::changeEvent(QEvent *event)
{
    // Font metrics decide every width and the line height, so a font change needs a fresh layout.
    if (event->type() == QEvent::FontChange)
        relayout();
    QWidget::changeEvent(event);
}
