#include "documents/ui/DocumentTab.h"

DocumentTab::DocumentTab(QWidget* parent) : QWidget(parent) {}

QString DocumentTab::localPath() const
{
    return LocalFolder + FileName;
}
