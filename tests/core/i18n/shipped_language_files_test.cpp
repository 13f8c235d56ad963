// The language files and tutorial lists that ship with the program: every text a window reads
// is there in every language, a translation fills its format texts with the same values as
// English, and no menu or dialog has two captions on one Alt key.

#include "core/i18n/language_file.h"
#include "core/util/text_file.h"
#include "core/util/tutorial_list.h"
#include "update/language_strings.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using i18n::LangTexts;

namespace {

const QString kLanguageFolder = QStringLiteral(QUENBY_SOURCE_DIR "/lang/");
const char* const kLanguages[] = {"English", "German", "Russian"};

// Every key the windows and messages read, by the window that reads it.
const std::map<std::string, std::vector<int>> kKeysRead = {
    {"main window", {5,   6,   7,   8,   9,   10,  11,  12,  13,  15,   16,   17,  18,  19,  20,
                     21,  22,  23,  24,  25,  27,  29,  35,  36,  37,   38,   39,  40,  44,  45,
                     46,  47,  48,  49,  50,  51,  52,  53,  57,  106,  121,  123, 128, 129, 132,
                     133, 138, 159, 161, 162, 163, 164, 179, 214, 1050, 1051, 3726}},
    {"about box", {99}},
    {"options dialog", {87, 91, 92, 93, 94, 97, 98, 107, 108, 109, 130, 131, 156, 212, 213}},
    {"update component",
     {1060, 1061, 1062, 1063, 1064, 1065, 1066, 1067, 1068, 1069, 1070, 1071, 1072, 1073, 1074,
      1075, 1076, 1077, 1078, 1079, 1080, 1081, 1082, 1083, 1084, 1085, 1086, 3727, 3729}},
    {"finish dialog", {134, 135, 136, 137}},
    {"progress window", {1087, 1088, 1089, 1090, 1091, 1092, 3689, 3728}},
};

// Captions shown together, so their accelerators must differ; fixed captions join them. The
// Convert command shows 57 in place of 39 during a run, at the same place in the File menu.
struct AcceleratorScope {
    const char* name;
    std::vector<int> keys;
    std::vector<const char*> fixedCaptions;
};

const AcceleratorScope kAcceleratorScopes[] = {
    {"main window", {44, 50, 3726, 37}, {}},
    {"File menu", {5, 7, 128, 39, 9, 11, 45, 48}, {"&Language"}},
    {"File menu during a run", {5, 7, 128, 57, 9, 11, 45, 48}, {"&Language"}},
    {"Help menu", {50, 52, 1050}, {}},
    {"options dialog", {107, 91, 108, 109, 130, 212, 92, 93, 94, 97}, {}},
    {"finish dialog", {134, 137}, {"&OK"}},
    {"progress window", {1087, 1089, 1090}, {}},
    {"progress window while paused", {1088, 1089, 1090}, {}},
};

std::string str(const QString& text) {
    return text.toStdString();
}

struct LoadedLanguage {
    QByteArray bytes;
    LangTexts texts;
};

LoadedLanguage load(const QString& language) {
    LoadedLanguage loaded;
    loaded.bytes =
        ReadRegularFile(kLanguageFolder + language + QStringLiteral(".lng")).value_or(QByteArray());
    EXPECT_TRUE(i18n::loadLanguageFile(kLanguageFolder, language, loaded.texts)) << str(language);
    return loaded;
}

bool isUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return !utf8.hasError();
}

// The values a format text takes, as formatText reads them ("%s", "%1:s", "%-8.2d"; "%%" is
// none): "index:letter" of every placeholder, in the order of the values.
std::string placeholders(const QString& format) {
    static const QRegularExpression placeholder(
        QStringLiteral("%%|%(?:(\\d+):)?-?\\d*(?:\\.\\d+)?([dusxfDUSXF])"));
    std::vector<std::pair<int, QChar>> found;
    int next = 0;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(format)) {
        if (match.captured(0) == QStringLiteral("%%"))
            continue;
        const int index = match.hasCaptured(1) ? match.captured(1).toInt() : next;
        next = index + 1;
        found.emplace_back(index, match.captured(2).at(0).toLower());
    }
    std::sort(found.begin(), found.end());
    std::string signature;
    for (const auto& [index, letter] : found)
        signature += std::to_string(index) + ':' + char(letter.unicode()) + ' ';
    return signature;
}

// The Alt key of a caption: the letter after a single "&" ("&&" is an ampersand).
QString accelerator(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return QString(caption[i + 1]).toCaseFolded();
    }
    return {};
}

class ShippedLanguage : public testing::TestWithParam<const char*> {};

TEST_P(ShippedLanguage, IsUtf8AndHasATextForEveryKeyTheWindowsRead) {
    const LoadedLanguage loaded = load(QString::fromUtf8(GetParam()));
    EXPECT_TRUE(isUtf8(loaded.bytes));
    for (const auto& [window, keys] : kKeysRead)
        for (const int key : keys)
            EXPECT_FALSE(loaded.texts.text(key).trimmed().isEmpty()) << window << ", key " << key;
}

TEST_P(ShippedLanguage, GivesEveryCaptionShownTogetherItsOwnAccelerator) {
    const LoadedLanguage loaded = load(QString::fromUtf8(GetParam()));
    for (const AcceleratorScope& scope : kAcceleratorScopes) {
        std::map<QString, QString> owners; // accelerator -> caption
        std::vector<QString> captions;
        for (const int key : scope.keys)
            captions.push_back(loaded.texts.text(key));
        for (const char* fixed : scope.fixedCaptions)
            captions.push_back(QString::fromUtf8(fixed));
        for (const QString& caption : captions) {
            const QString key = accelerator(caption);
            if (key.isEmpty())
                continue;
            const auto [owner, added] = owners.emplace(key, caption);
            EXPECT_TRUE(added) << scope.name << ": \"" << str(caption) << "\" and \""
                               << str(owner->second) << "\" share Alt+" << str(key);
        }
    }
}

TEST_P(ShippedLanguage, SpeaksOfThisSystemsSettingsNotOfAnotherSystems) {
    // The settings live in the program's own file here; a message naming the registry of
    // another system would send the user looking for something that does not exist.
    static const QRegularExpression foreign(QStringLiteral("regist|win.?ows|реестр"),
                                            QRegularExpression::CaseInsensitiveOption);
    const LoadedLanguage loaded = load(QString::fromUtf8(GetParam()));
    for (int key = 0; key <= i18n::kLangTextMaxKey; ++key)
        EXPECT_FALSE(foreign.match(loaded.texts.text(key)).hasMatch())
            << "key " << key << ": \"" << str(loaded.texts.text(key)) << "\"";
    // The built-in text, shown before a language file is loaded, likewise.
    EXPECT_FALSE(foreign.match(update::TLanguageStrings().CantWriteToRegistry).hasMatch());
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedLanguage, testing::ValuesIn(kLanguages));

class ShippedTranslation : public testing::TestWithParam<const char*> {};

TEST_P(ShippedTranslation, HasEnglishKeysWithTheSamePlaceholdersAndHintParts) {
    const LoadedLanguage english = load(QStringLiteral("English"));
    const LoadedLanguage translation = load(QString::fromUtf8(GetParam()));
    for (int key = 0; key <= i18n::kLangTextMaxKey; ++key) {
        const QString source = english.texts.text(key);
        const QString translated = translation.texts.text(key);
        // A key English lacks is one no window reads: most likely a mistyped number.
        EXPECT_EQ(source.isEmpty(), translated.isEmpty()) << "key " << key;
        if (source.isEmpty() || translated.isEmpty())
            continue;
        EXPECT_EQ(placeholders(source), placeholders(translated))
            << "key " << key << ": \"" << str(translated) << "\"";
        EXPECT_EQ(source.contains(u'|'), translated.contains(u'|'))
            << "key " << key << ": \"" << str(translated) << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedTranslation, testing::Values("German", "Russian"));

TEST(ShippedTutorialLists, EachLanguageHasArticlesOnTheProgramsServer) {
    for (const char* name : {"articles.txt", "articles-de.txt", "articles-ru.txt"}) {
        const QString path = kLanguageFolder + QString::fromUtf8(name);
        EXPECT_TRUE(isUtf8(ReadRegularFile(path).value_or(QByteArray()))) << name;
        const QList<TTutorial> list = ReadTutorialList(path);
        EXPECT_GE(list.size(), 3) << name;
        for (const TTutorial& tutorial : list)
            EXPECT_TRUE(tutorial.URL.startsWith(QStringLiteral("http://www.quenby.example/")) &&
                        tutorial.URL.endsWith(QStringLiteral("?ref=m4a-tutorial")))
                << name << ": " << str(tutorial.URL);
    }
}

} // namespace
