#pragma once
#include "ui/theme/theme.h"

#include <QString>

// The application's one style sheet is written here, group by group: the controls of every
// screen, then the rules of the shell's and the reading side's screens, keyed by the objectNames
// and dynamic properties (role, variant, muted, error, chip, kind, …) their widgets carry.

class SheetWriter {
public:
    explicit SheetWriter(const Theme &theme) : theme(theme), c(theme.colors), m(theme.metrics) {}

    void rule(const QString &selector, const QString &body) { text += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n"); }

    const Theme &theme;
    const ThemeColors &c;
    const ThemeMetrics &m;
    QString text;
};

// A colour as a style sheet writes it, at an opacity of 0..1.
QString css(const QColor &color, double opacity = 1.0);

void writeControlRules(SheetWriter &w);
void writeShellRules(SheetWriter &w);
void writeReaderRules(SheetWriter &w);
void writeComposeRules(SheetWriter &w);
void writeWizardRules(SheetWriter &w);
void writeAlertRules(SheetWriter &w);
void writeSignatureRules(SheetWriter &w);
void writeSettingsRules(SheetWriter &w);
void writePeopleRules(SheetWriter &w);
