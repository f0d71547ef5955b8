#pragma once
#include "core/export.h"
#include "state/state_aspects.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

// One entry of the settings dialog's navigation.
struct SettingsSectionEntry {
    QString title;
    QString icon;
    QString keywords; // words joined by single blanks, searched beside the title
};

// The view model of the settings dialog's frame: the seven sections, the search text of the
// navigation pane, which sections match it and which section is shown. Nothing of it outlives
// the dialog.
class TOLVI_EXPORT SettingsDialogViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr StateAspects kAspects = StateAspect::none;
    static constexpr int kSectionCount = 7;

    explicit SettingsDialogViewModel(int tab, QObject *parent = nullptr);

    static const QList<SettingsSectionEntry> &sections();
    // The tab a dialog opens at: below 0 the first section, above 6 the last.
    static int clampTab(int tab);
    // The indexes of the sections whose folded title and keywords hold every word of text
    // (folded), in table order; all of them when text holds no word.
    static QList<int> matchingSections(const QString &text);

    // The largest panel the dialog may take in a window of that size, and the width of its
    // navigation pane there.
    static QSize maximumSize(QSize window);
    static int navigationWidth(int windowWidth);

    int index() const { return index_; }
    const QString &search() const { return search_; }
    const QList<int> &matches() const { return matches_; }

    void select(int index);
    // A new search text: the matches follow; the shown section moves to the first match when it
    // is not among them, and stays when nothing matches.
    void setSearch(const QString &text);

Q_SIGNALS:
    void indexChanged(int index);
    void matchesChanged();

private:
    int index_ = 0;
    QString search_;
    QList<int> matches_;
};
