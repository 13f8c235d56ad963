/*
 * Checks the steps between a downloaded news page and its display: decoding its bytes, filling in
 * the user's name, resolving the addresses it mentions and deciding what a clicked link does. Each
 * step is a free function without shared state, so the tests are tables of inputs and expected
 * results. Links and addresses are judged relative to the page's own URL.
 */
#include "update/news_page.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace update;

TEST(NewsPage, UserNameBlocksAreFilledOrRemoved) {
    struct Case {
        const char* page;
        const char* name;
        const char* result;
    };
    // Tags and placeholder match in any letter case, and the placeholder is filled only inside a
    // block: outside one it stays as written. With an empty name the whole block goes. A block
    // that is never closed and a stray closing tag are left in the text. Filled text isn't scanned
    // again, so a name that contains tags comes out literally.
    const Case cases[] = {
        {"Hi<IF USERNAME>, dear %UserName%!</ENDIF> Bye", "Ann", "Hi, dear Ann! Bye"},
        {"Hi<IF USERNAME>, dear %UserName%!</ENDIF> Bye", "", "Hi Bye"},
        {"<if username>%username%</endif>-<if username>%USERNAME%%username%</endif>", "Bo",
         "Bo-BoBo"},
        {"a<if username>x</endif>b<if username>open to the end", "Bo",
         "axb<if username>open to "
         "the end"},
        {"a<if username>x</endif>b<if username>open to the end", "",
         "ab<if username>open to "
         "the end"},
        {"a</endif>b<if username>x</endif></endif>", "", "a</endif>b</endif>"},
        // A name that looks like a block is not worked on again.
        {"<if username>%username%</endif>!", "<if username>x</endif>", "<if username>x</endif>!"},
        {"no blocks %username%", "Bo", "no blocks %username%"},
        {"", "Bo", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveUserNameBlocks(c.page, c.name), QString(c.result)) << c.page;
}

TEST(NewsPage, AddressesResolveAgainstThePage) {
    const QUrl http("http://news.test/a/b/page.htm");
    const QUrl https("https://secure.test/n/page.htm?x=1");
    struct Case {
        QUrl page;
        const char* address;
        const char* resolved;
    };
    // An address starting with two slashes takes only the scheme from the page, and the page's
    // query is not carried over. Spaces around an address are trimmed. An empty address stays
    // empty, although ordinary URL resolution would return the page itself.
    const Case cases[] = {
        {http, "pic.png", "http://news.test/a/b/pic.png"},
        {http, "../pic.png", "http://news.test/a/pic.png"},
        {http, "/img/pic.png", "http://news.test/img/pic.png"},
        {http, "//cdn.test/x.css", "http://cdn.test/x.css"},
        {https, "pic.png", "https://secure.test/n/pic.png"},
        {https, "/s.css", "https://secure.test/s.css"},
        {http, "https://other.test/p.png", "https://other.test/p.png"},
        {http, " pic.png ", "http://news.test/a/b/pic.png"},
        {http, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveNewsAddress(c.address, c.page), QUrl(c.resolved)) << c.address;
}

TEST(NewsPage, LinksOpenInTheBrowserOnlyForWebAndFtpAddresses) {
    const QUrl page("https://news.test/a/page.htm");
    struct Case {
        const char* address;
        NewsLink::Action action;
        const char* url;
        const char* anchor;
    };
    // An address with its own scheme goes to the browser if it is http, https or ftp with a host,
    // so http:relative is ignored. One without a scheme is resolved against the page and stays in
    // the window. A bare fragment is only a jump and gives no URL, while /top.htm#part gives both
    // a URL and an anchor.
    const Case cases[] = {
        {"HTTPS://shop.test/buy", NewsLink::OpenInBrowser, "https://shop.test/buy", ""},
        {"http://x.test/", NewsLink::OpenInBrowser, "http://x.test/", ""},
        {"ftp://files.test/a.zip", NewsLink::OpenInBrowser, "ftp://files.test/a.zip", ""},
        {"next.htm", NewsLink::LoadInWindow, "https://news.test/a/next.htm", ""},
        {"/top.htm#part", NewsLink::LoadInWindow, "https://news.test/top.htm#part", "part"},
        {"#part2", NewsLink::JumpToAnchor, "", "part2"},
        {"javascript:alert(1)", NewsLink::Ignore, "", ""},
        {"file:///etc/passwd", NewsLink::Ignore, "", ""},
        {"mailto:a@b.test", NewsLink::Ignore, "", ""},
        {"http:relative", NewsLink::Ignore, "", ""},
        {"", NewsLink::Ignore, "", ""},
    };
    for (const Case& c : cases) {
        const NewsLink link = classifyNewsLink(c.address, page);
        EXPECT_EQ(link.action, c.action) << c.address;
        EXPECT_EQ(link.url, QUrl(c.url)) << c.address;
        EXPECT_EQ(link.anchor, QString(c.anchor)) << c.address;
    }
    // A relative address has nothing to resolve against when the page URL is empty, so it must not
    // be loaded.
    EXPECT_EQ(classifyNewsLink("next.htm", QUrl()).action, NewsLink::Ignore);
}

TEST(NewsPage, PageTextUsesTheCharsetThePageNames) {
    // In windows-1251 the three bytes are the letters of При. The meta tag is only read for the
    // charset and stays in the text.
    EXPECT_EQ(decodeNewsPage("<meta charset=\"windows-1251\"><p>\xcf\xf0\xe8</p>"),
              QString::fromUtf8("<meta charset=\"windows-1251\"><p>При</p>"));
    EXPECT_EQ(decodeNewsPage("<meta http-equiv=Content-Type content='text/html; "
                             "charset=ISO-8859-1'>\xe9"),
              QString::fromUtf8("<meta http-equiv=Content-Type content='text/html; "
                                "charset=ISO-8859-1'>é"));
    // Without a named charset the bytes are read as UTF-8. A leading byte order mark, as in the
    // next case, is dropped from the text.
    EXPECT_EQ(decodeNewsPage("<p>caf\xc3\xa9</p>"), QString::fromUtf8("<p>café</p>"));
    EXPECT_EQ(decodeNewsPage("\xef\xbb\xbf<p>\xc3\xa9</p>"), QString::fromUtf8("<p>é</p>"));
    // An unknown charset must still yield some text. What the byte ff turns into is left open.
    EXPECT_FALSE(decodeNewsPage("<meta charset=nonsense>\xff").isEmpty());
}
