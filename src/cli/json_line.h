#pragma once

#include <QByteArray>
#include <QString>

// Builds one JSON object, keys in the order they are added, as a single line of UTF-8.
class JsonLine {
public:
    JsonLine& add(const char* key, const QString& value);
    JsonLine& add(const char* key, long long value);
    JsonLine& add(const char* key, bool value);
    QByteArray text() const { return bytes_ + '}'; }

private:
    void key(const char* name);
    QByteArray bytes_ = "{";
};

// The text as a JSON string literal, quotes included.
QByteArray JsonString(const QString& text);
