/*
 * Decodes argv and finds names that are not valid UTF-8 by turning the text back into bytes.
 */
#include "cli/command_line_text.h"

#include "core/util/path_text.h"

QString EscapeInvalidUtf8(const QByteArray& bytes) {
    return escapeInvalidUtf8(bytes);
}

CommandLineText DecodeCommandLine(int argc, char** argv) {
    CommandLineText result;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        const QString text = EscapeInvalidUtf8(bytes);
        // A stray byte E9 comes back as four bytes, so the two differ.
        if (text.toUtf8() != bytes)
            result.notUtf8.insert(text);
        result.args << text;
    }
    return result;
}
