#pragma once

// A small reader for the RTF documents the maker's server sends (the reasons for updating):
// paragraphs, bold, italic, underline, font sizes, colours, \'hh bytes in the legacy code page
// and \uN characters. Everything else - font tables, pictures, fields' instructions, unknown
// destinations and control words - is skipped, never shown as code. Any bytes are safe input.

#include <QByteArray>
#include <QList>
#include <QString>

namespace update {

struct RtfColor {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool isAuto = true; // the reader's default colour
    bool operator==(const RtfColor&) const = default;
};

struct RtfFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 0; // 0: the box's default size
    RtfColor color;
    bool operator==(const RtfFormat&) const = default;
};

struct RtfRun {
    QString text; // '\n' is a line break inside the paragraph
    RtfFormat format;
};

struct RtfParagraph {
    QList<RtfRun> runs;
    QString plainText() const;
};

struct RtfDocument {
    QList<RtfParagraph> paragraphs;
    QString plainText() const; // paragraphs joined by '\n'
};

// A text that does not start with "{\rtf" is read as plain text in the legacy code page.
RtfDocument readRtf(const QByteArray& bytes);

// HTML for a rich-text box: one paragraph per paragraph, a styled span per run.
QString rtfDocumentToHtml(const RtfDocument& document);
QString rtfToHtml(const QByteArray& bytes);

} // namespace update
