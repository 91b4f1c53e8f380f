/*
 * Hands out the browser in use: the installed one, or else a desktop object created on the first
 * call to instance().
 */
#include "sync/WebBrowser.h"

#include <QDesktopServices>

namespace {

class DesktopBrowser : public WebBrowser
{
public:
    bool open(const QUrl& address) override { return QDesktopServices::openUrl(address); }
};

// Not owned: nothing here deletes it, so it must outlive its use.
WebBrowser* s_installed = nullptr;

} // namespace

WebBrowser& WebBrowser::instance()
{
    static DesktopBrowser desktop;
    return s_installed ? *s_installed : desktop;
}

void WebBrowser::install(WebBrowser* browser)
{
    s_installed = browser;
}
