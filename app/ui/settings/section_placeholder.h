#pragma once

class QWidget;

// The content of a section that is not built yet: one line saying so.
QWidget *sectionPlaceholder(QWidget *parent);
