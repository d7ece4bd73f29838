#pragma once
// The program's help: HTML topics keyed by context number, shown in a help window of its own.
// A command's number is its help context; F1 in a dialog opens the topic of the command that
// opened the dialog, F1 anywhere else the index.

#include <QObject>
#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace cx::ui {

class CXFrame;

// The page (and anchor) of a context number; unknown numbers lead to the index.
QUrl HelpTopicUrl(int context);

class HelpViewer : public QWidget {
    Q_OBJECT

  public:
    explicit HelpViewer(QWidget* parent = nullptr);

    void ShowContext(int context);
    int CurrentContext() const { return context_; }
    QUrl CurrentUrl() const;
    // Closes the viewer at exit.
    void CloseHelp();

  private:
    // The first time it opens: centred on its owner and wholly on the owner's screen.
    void PlaceFirstTime();

    QTextBrowser* browser_;
    int context_ = 0;
    bool placed_ = false;
};

// The help-key filter: F1 inside a modal dialog asks the frame for command 914 with the
// command context in the high half of the argument; F1 elsewhere asks for the help index (194).
class HelpKeyFilter : public QObject {
    Q_OBJECT

  public:
    explicit HelpKeyFilter(CXFrame& frame);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    CXFrame& frame_;
};

}  // namespace cx::ui
