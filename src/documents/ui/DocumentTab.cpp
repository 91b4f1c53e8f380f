/*
 * Creates an empty page; its editor or picture view comes later.
 */
#include "documents/ui/DocumentTab.h"

DocumentTab::DocumentTab(QWidget* parent) : QWidget(parent) {}
