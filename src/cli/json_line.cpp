/*
 * Writes JSON by appending to one byte buffer that starts as an opening brace; each add puts down
 * the key and then its value, and the closing brace joins only the copy that text() returns.
 */
#include "cli/json_line.h"

QByteArray JsonString(const QString& text) {
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text.toUtf8()) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
        // control characters below.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(byte, 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

void JsonLine::key(const char* name) {
    // A size of 1 means only the opening brace is there, so the first key gets no comma.
    if (bytes_.size() > 1)
        bytes_ += ',';
    bytes_ += JsonString(QString::fromLatin1(name));
    bytes_ += ':';
}

JsonLine& JsonLine::add(const char* name, const QString& value) {
    key(name);
    bytes_ += JsonString(value);
    return *this;
}

JsonLine& JsonLine::add(const char* name, long long value) {
    key(name);
    bytes_ += QByteArray::number(value);
    return *this;
}

JsonLine& JsonLine::add(const char* name, bool value) {
    key(name);
    bytes_ += value ? "true" : "false";
    return *this;
}
