#pragma once
// Opens web addresses in the desktop's browser. The program uses the
// system's handler; tests install one that records what would open.

#include <QUrl>

class WebBrowser
{
public:
    virtual ~WebBrowser() = default;
    // False when the desktop has nothing to open it with.
    virtual bool open(const QUrl& address) = 0;

    // The installed one, or the desktop's.
    static WebBrowser& instance();
    // nullptr puts the desktop's back.
    static void install(WebBrowser* browser);
};
