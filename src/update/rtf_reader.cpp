/*
 * Reads RTF into paragraphs of formatted text runs and writes those as HTML; input without the RTF
 * signature is read as plain text. Parser goes through the bytes once. Braces save and restore the
 * current GroupState, control words change it, and text bytes collect in pendingBytes_ until
 * something forces them to be decoded. The rule to keep is that flushBytes runs before the format
 * changes or other text is appended, since the decoded text takes the format current at that
 * moment. In Parser, append builds the runs of paragraph_, and endParagraph moves it into the
 * document.
 */
#include "update/rtf_reader.h"

#include "core/util/codepage.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace update {

namespace {

constexpr int kMaxDepth = 256;     // deeper groups are skipped whole
constexpr int kMaxWordLength = 32; // longer control words are cut (and are unknown anyway)
constexpr int kMaxParamDigits = 10;
constexpr int kMaxFallbackChars = 16;
constexpr int kMaxHalfPoints = 3276; // the largest size RTF can express

enum class Destination { Text, Skip, ColorTable };

// What a brace group inherits and gives back: copied on '{' and restored on '}', so a format, a
// fallback count or a destination ends with its group.
struct GroupState {
    RtfFormat format;
    int fallbackChars = 1; // \ucN: characters that stand in for each \uN
    Destination destination = Destination::Text;
};

// Tests ASCII only, without the locale, and is defined for bytes above 127, where a plain char may
// be negative.
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Words whose group holds data instead of body text. Apart from colortbl, a destination neither
// listed here nor marked with \* has its contents shown as text. Matching is case-sensitive, hence
// mmathPr with its capital.
const QSet<QByteArray>& skippedDestinations() {
    static const QSet<QByteArray> names = {"fonttbl",
                                           "stylesheet",
                                           "info",
                                           "pict",
                                           "object",
                                           "header",
                                           "headerl",
                                           "headerr",
                                           "headerf",
                                           "footer",
                                           "footerl",
                                           "footerr",
                                           "footerf",
                                           "footnote",
                                           "fldinst",
                                           "themedata",
                                           "colorschememapping",
                                           "latentstyles",
                                           "datastore",
                                           "xmlnstbl",
                                           "listtable",
                                           "listoverridetable",
                                           "rsidtbl",
                                           "generator",
                                           "filetbl",
                                           "revtbl",
                                           "bkmkstart",
                                           "bkmkend",
                                           "nonshppict",
                                           "shp",
                                           "shpinst",
                                           "annotation",
                                           "atnid",
                                           "atnauthor",
                                           "comment",
                                           "template",
                                           "userprops",
                                           "xe",
                                           "tc",
                                           "private",
                                           "mmathPr",
                                           "operator",
                                           "title",
                                           "subject",
                                           "author",
                                           "keywords",
                                           "doccomm",
                                           "company"};
    return names;
}

// Meant for one run: it keeps a reference to the input, which must outlive it, and run moves the
// finished document out.
class Parser {
public:
    explicit Parser(const QByteArray& in) : in_(in) {}

    RtfDocument run() {
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            switch (c) {
            case '{':
                openGroup();
                break;
            case '}':
                closeGroup();
                break;
            case '\\':
                controlSequence();
                break;
            case '\r':
            case '\n':
                break;
            default:
                byte(c);
                break;
            }
        }
        flushBytes();
        // Adds the last paragraph only if it has text, so input ending in \par gains no empty one.
        endParagraph(false);
        return std::move(document_);
    }

private:
    void openGroup() {
        flushBytes();
        fallbackToSkip_ = 0;
        // With 256 groups saved, a further '{' is only counted; the matching '}' counts down
        // again, so the braces still pair up when the depth returns to 0.
        if (overflowDepth_ > 0 || stack_.size() >= kMaxDepth) {
            ++overflowDepth_;
            return;
        }
        stack_.push_back(state_);
    }

    void closeGroup() {
        // The bytes were read under the inner format, so they are appended before the outer state
        // comes back: in {\b x}y only x is bold.
        flushBytes();
        fallbackToSkip_ = 0;
        if (overflowDepth_ > 0) {
            --overflowDepth_;
            return;
        }
        if (stack_.empty())
            return; // an unbalanced brace
        state_ = stack_.back();
        stack_.pop_back();
    }

    bool inText() const { return overflowDepth_ == 0 && state_.destination == Destination::Text; }

    // A fallback character after \uN is dropped instead of shown.
    bool swallowFallback() {
        if (fallbackToSkip_ <= 0)
            return false;
        --fallbackToSkip_;
        return true;
    }

    void byte(char c) {
        if (overflowDepth_ > 0)
            return;
        if (state_.destination == Destination::ColorTable) {
            if (c == ';')
                endColor();
            return;
        }
        if (state_.destination != Destination::Text || swallowFallback())
            return;
        // Kept as bytes so that a character of several bytes in the legacy code page can be
        // decoded whole.
        pendingBytes_.append(c);
    }

    void controlSequence() {
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
        if (isLetter(c)) {
            controlWord();
            return;
        }
        ++pos_;
        switch (c) {
        case '\'': {
            // \'e9 gives 14 * 16 + 9 = 233. The -1 also covers input that ends inside the two
            // digits.
            const int high = pos_ < in_.size() ? hexValue(in_[pos_]) : -1;
            const int low = pos_ + 1 < in_.size() ? hexValue(in_[pos_ + 1]) : -1;
            if (high < 0 || low < 0)
                return; // not a byte; the characters after it are read as text
            pos_ += 2;
            if (inText() && !swallowFallback())
                pendingBytes_.append(char(high * 16 + low));
            return;
        }
        case '\\':
        case '{':
        case '}':
            // An escaped brace or backslash is an ordinary character, so it goes through byte and
            // can count as a fallback.
            byte(c);
            return;
        case '~':
            text(QChar(0x00A0));
            return;
        case '_':
            text(QChar(u'-'));
            return;
        case '*':
            // An optional destination: this reader knows none worth showing.
            state_.destination = Destination::Skip;
            return;
        case '\r':
        case '\n':
            // An escaped line end counts as \par. For a CR LF pair the CR ends the paragraph and
            // run drops the LF.
            if (inText())
                endParagraph(true);
            return;
        default:
            return; // \- and other control symbols show nothing
        }
    }

    void controlWord() {
        QByteArray word;
        while (pos_ < in_.size() && isLetter(in_[pos_])) {
            // Letters past the limit are still consumed, so they do not turn up as text.
            if (word.size() < kMaxWordLength)
                word.append(in_[pos_]);
            ++pos_;
        }
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        // A minus belongs to the word only before a digit; in \par-x it stays as text.
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
            isDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        int digits = 0;
        while (pos_ < in_.size() && isDigit(in_[pos_])) {
            if (digits < kMaxParamDigits)
                param = param * 10 + (in_[pos_] - '0');
            ++digits;
            ++pos_;
            hasParam = true;
        }
        // Just one space is taken: \b followed by two spaces shows one.
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_; // the delimiter belongs to the word
        // \fs99999999999 has eleven digits, keeps ten, becomes 2147483647 here and 3276 in
        // applyWord.
        const int value = int(std::clamp(negative ? -param : param, -2147483647LL, 2147483647LL));
        applyWord(word, hasParam, value);
    }

    void applyWord(const QByteArray& word, bool hasParam, int value) {
        // A skipped group ignores all words until its closing brace restores the state, so a
        // destination nested in it cannot turn text back on.
        if (overflowDepth_ > 0 || state_.destination == Destination::Skip)
            return;
        if (state_.destination == Destination::ColorTable) {
            // \red300 counts as 255, and colorName relies on this range for its two digits.
            const int component = std::clamp(value, 0, 255);
            if (word == "red")
                color_.red = component;
            else if (word == "green")
                color_.green = component;
            else if (word == "blue")
                color_.blue = component;
            // Any word makes the entry a real color; an entry of just ';', usual at the start of
            // the table, keeps the defaults of RtfColor.
            color_.isAuto = false;
            return;
        }
        if (word == "colortbl") {
            state_.destination = Destination::ColorTable;
            // A new table replaces an earlier one. In {\colortbl;\red255\green0\blue0;} the first
            // ';' stores index 0 and the second stores red as index 1.
            colors_.clear();
            color_ = {};
            return;
        }
        if (skippedDestinations().contains(word)) {
            state_.destination = Destination::Skip;
            return;
        }
        // \b and \b1 switch on, \b0 switches off.
        const bool on = !hasParam || value != 0;
        if (word == "par") {
            endParagraph(true);
        } else if (word == "line") {
            text(QChar(u'\n'));
        } else if (word == "tab") {
            text(QChar(u'\t'));
        } else if (word == "u" && hasParam) {
            text(QChar(char16_t(value < 0 ? value + 65536 : value)));
            fallbackToSkip_ = state_.fallbackChars;
        } else if (word == "uc") {
            state_.fallbackChars = std::clamp(value, 0, kMaxFallbackChars);
        } else if (word == "b") {
            setFormat([&](RtfFormat& f) { f.bold = on; });
        } else if (word == "i") {
            setFormat([&](RtfFormat& f) { f.italic = on; });
        } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" ||
                   word == "uldash" || word == "ulth" || word == "ulwave") {
            setFormat([&](RtfFormat& f) { f.underline = on; });
        } else if (word == "ulnone") {
            setFormat([&](RtfFormat& f) { f.underline = false; });
        } else if (word == "fs" && hasParam) {
            setFormat([&](RtfFormat& f) { f.halfPoints = std::clamp(value, 1, kMaxHalfPoints); });
        } else if (word == "cf") {
            // Resolved at once, so the color table must come before the text that uses it.
            setFormat([&](RtfFormat& f) { f.color = colorAt(value); });
        } else if (word == "plain") {
            setFormat([](RtfFormat& f) { f = RtfFormat{}; });
        } else if (word == "emdash") {
            text(QChar(0x2014));
        } else if (word == "endash") {
            text(QChar(0x2013));
        } else if (word == "bullet") {
            text(QChar(0x2022));
        } else if (word == "lquote") {
            text(QChar(0x2018));
        } else if (word == "rquote") {
            text(QChar(0x2019));
        } else if (word == "ldblquote") {
            text(QChar(0x201C));
        } else if (word == "rdblquote") {
            text(QChar(0x201D));
        }
        // Every other control word changes nothing this reader shows.
    }

    template <typename Edit> void setFormat(Edit edit) {
        flushBytes();
        edit(state_.format);
    }

    RtfColor colorAt(int index) const {
        if (index <= 0 || index >= colors_.size())
            return {};
        return colors_[index];
    }

    void endColor() {
        colors_.append(color_);
        color_ = {};
    }

    void text(const QString& chars) {
        if (!inText())
            return;
        // Pending bytes come earlier in the input and must be appended first.
        flushBytes();
        append(chars);
    }

    void flushBytes() {
        if (pendingBytes_.isEmpty())
            return;
        const QByteArray bytes = std::exchange(pendingBytes_, {});
        append(codepage::fromLegacy(bytes));
    }

    void append(const QString& chars) {
        if (chars.isEmpty())
            return;
        // Text of an unchanged format joins the last run, so flushing in several pieces does not
        // split it: a\b0 b is one run when bold was off.
        if (!paragraph_.runs.isEmpty() && paragraph_.runs.back().format == state_.format)
            paragraph_.runs.back().text += chars;
        else
            paragraph_.runs.append({chars, state_.format});
    }

    void endParagraph(bool explicitEnd) {
        flushBytes();
        // An explicit end keeps an empty paragraph, which is a blank line; the end of the input
        // does not.
        if (explicitEnd || !paragraph_.runs.isEmpty())
            document_.paragraphs.append(std::exchange(paragraph_, {}));
    }

    const QByteArray& in_;
    qsizetype pos_ = 0;
    GroupState state_;
    std::vector<GroupState> stack_;
    int overflowDepth_ = 0;
    int fallbackToSkip_ = 0;
    QByteArray pendingBytes_;
    QList<RtfColor> colors_;
    RtfColor color_;
    RtfParagraph paragraph_;
    RtfDocument document_;
};

// Each CR LF, CR or LF ends one paragraph, so "a", two CR LF and "b" give a, an empty paragraph
// and b. A break at the very end adds nothing after it.
RtfDocument readPlainText(const QByteArray& bytes) {
    RtfDocument document;
    const QString text = codepage::fromLegacy(bytes);
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            RtfParagraph paragraph;
            if (!line.isEmpty())
                paragraph.runs.append({std::exchange(line, {}), {}});
            document.paragraphs.append(paragraph);
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        document.paragraphs.append({{{line, {}}}});
    return document;
}

QString colorName(const RtfColor& color) {
    // 255, 128, 0 gives #ff8000; each part is padded to two hexadecimal digits.
    return QStringLiteral("#%1%2%3")
        .arg(color.red, 2, 16, QChar(u'0'))
        .arg(color.green, 2, 16, QChar(u'0'))
        .arg(color.blue, 2, 16, QChar(u'0'));
}

QString runStyle(const RtfFormat& format) {
    QStringList style;
    if (format.bold)
        style << QStringLiteral("font-weight:bold");
    if (format.italic)
        style << QStringLiteral("font-style:italic");
    if (format.underline)
        style << QStringLiteral("text-decoration:underline");
    // Half-points to points: 21 gives 10.5pt; 0 means no size was set.
    if (format.halfPoints > 0)
        style << QStringLiteral("font-size:%1pt").arg(format.halfPoints / 2.0);
    if (!format.color.isAuto)
        style << QStringLiteral("color:%1").arg(colorName(format.color));
    return style.join(u';');
}

QString escapedRunText(const QString& text) {
    // Escapes first; the other way round the inserted line breaks would be escaped too.
    QString html = text.toHtmlEscaped();
    html.replace(u'\n', QStringLiteral("<br/>"));
    return html;
}

} // namespace

QString RtfParagraph::plainText() const {
    QString text;
    for (const RtfRun& run : runs)
        text += run.text;
    return text;
}

QString RtfDocument::plainText() const {
    QStringList lines;
    for (const RtfParagraph& paragraph : paragraphs)
        lines << paragraph.plainText();
    return lines.join(u'\n');
}

RtfDocument readRtf(const QByteArray& bytes) {
    qsizetype start = 0;
    // The cast matters where char is signed: bytes above 127 would be negative and pass for
    // blanks.
    while (start < bytes.size() && static_cast<unsigned char>(bytes[start]) <= ' ')
        ++start;
    if (bytes.mid(start, 5) != "{\\rtf")
        return readPlainText(bytes);
    return Parser(bytes).run();
}

QString rtfDocumentToHtml(const RtfDocument& document) {
    QString html = QStringLiteral("<html><body>");
    for (const RtfParagraph& paragraph : document.paragraphs) {
        html += QStringLiteral("<p style=\"margin-top:0;margin-bottom:0;white-space:pre-wrap\">");
        // An empty paragraph would collapse; the space gives it the height of a line.
        if (paragraph.runs.isEmpty())
            html += QStringLiteral("&nbsp;");
        for (const RtfRun& run : paragraph.runs) {
            const QString style = runStyle(run.format);
            if (style.isEmpty())
                html += escapedRunText(run.text);
            else
                html += QStringLiteral("<span style=\"%1\">%2</span>")
                            .arg(style, escapedRunText(run.text));
        }
        html += QStringLiteral("</p>");
    }
    html += QStringLiteral("</body></html>");
    return html;
}

QString rtfToHtml(const QByteArray& bytes) {
    return rtfDocumentToHtml(readRtf(bytes));
}

} // namespace update
