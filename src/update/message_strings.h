#pragma once

// A text in several languages: pairs of a language name (kept in lower case) and a text.

#include <QString>

#include <vector>

namespace update {

struct TMessageString {
    QString language;
    QString text;
};

class TMessageStrings {
public:
    // Keeps the first text given for a language; pairs with an empty language or text are
    // dropped.
    void add(const QString& language, const QString& text);
    // The text of the first pair whose language equals the asked one in lower case.
    const TMessageString* find(const QString& language) const;
    // The text for language, else for "english", else empty.
    QString textFor(const QString& language) const;

    const std::vector<TMessageString>& pairs() const { return pairs_; }
    bool isEmpty() const { return pairs_.empty(); }

private:
    std::vector<TMessageString> pairs_;
};

} // namespace update
