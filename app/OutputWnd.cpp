/*
 * Builds the dockable output pane: a flat tab widget with its tabs along the bottom, whose tab 校正
 * holds an empty placeholder page until SetCorrectPage swaps in the real one.
 */
#include "app/OutputWnd.h"

#include <QTabWidget>

#include "res/Artwork.h"

COutputWnd::COutputWnd(QWidget* parent) : QDockWidget(QString::fromUtf8("影像校正"), parent) {
    setObjectName("outputPane");
    setWindowIcon(OutputPaneIcon());
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);  // the flat look
    tabs_->setTabPosition(QTabWidget::South);
    auto* page = new QWidget(tabs_);
    page->setObjectName("correctPage");
    tabs_->addTab(page, QString::fromUtf8("校正"));
    setWidget(tabs_);
}

QWidget* COutputWnd::CorrectPage() const { return tabs_->widget(0); }

void COutputWnd::SetCorrectPage(QWidget* page) {
    QWidget* old = tabs_->widget(0);
    // Inserting at 0 pushes the old page to index 1, which removeTab(1) then drops; removeTab
    // leaves that widget alive, so it is deleted later.
    tabs_->insertTab(0, page, QString::fromUtf8("校正"));
    if (old) {
        tabs_->removeTab(1);
        old->deleteLater();
    }
    tabs_->setCurrentIndex(0);
}
