// How the events pane paints, measures and hit-tests its nodes.
#include "modules/today/TasksSubFrm.h"
#include "modules/calendar/weather/WeatherData.h"

#include <memory>

void TTasksSubForm::TasksVTDrawRow(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node) {
    TasksVT->DefaultDrawRow(&Canvas, Option, Node);
}
void TTasksSubForm::TasksVTPaintCell(QPainter& /*Canvas*/, const QStyleOptionViewItem& /*Option*/, const QModelIndex& /*Node*/) {}
void TTasksSubForm::TasksVTBeforeItemPaint(QPainter& /*Canvas*/, const QModelIndex& /*Node*/, const QRect& /*ItemRect*/) {}
void TTasksSubForm::TasksVTBeforeCellPaint(QPainter& /*Canvas*/, const QModelIndex& /*Node*/, int /*Column*/, QRect /*CellRect*/) {}
void TTasksSubForm::TasksVTDrawNode(QPainter& /*Canvas*/, const QModelIndex& /*Node*/, int /*Column*/, const QRect& /*CellRect*/) {}
void TTasksSubForm::TasksVTAfterItemPaint(QPainter& /*Canvas*/, const QModelIndex& /*Node*/, const QRect& /*ItemRect*/) {}
void TTasksSubForm::TasksVTAfterPaint(QPainter& /*Canvas*/) {}
int TTasksSubForm::TasksVTMeasureItem(const QModelIndex& /*Node*/) { return FDefaultNodeHeight; }
void TTasksSubForm::TasksVTResize() {}
void TTasksSubForm::TasksVTMouseMove(const QPoint& /*Pos*/) {}
void TTasksSubForm::MorePBPaint(QPainter& /*Canvas*/) {}
void TTasksSubForm::UpdateColumn0Width() {}
QString TTasksSubForm::DayCaption(TDateTime /*Day*/) const { return {}; }
QRect TTasksSubForm::TitleRect(const QModelIndex& /*Node*/) { return {}; }
QRect TTasksSubForm::CheckBoxRect(const QModelIndex& /*Node*/) { return {}; }
QString TTasksSubForm::TitleLinkAt(const QModelIndex& /*Node*/, const QPoint& /*Pos*/) { return {}; }
bool TTasksSubForm::DayHeaderLinkAt(const QModelIndex& /*Node*/, const QPoint& /*Pos*/) { return false; }
QString TTasksSubForm::ItemHintText(TBaseTask& /*Item*/) { return {}; }
QString TTasksSubForm::LinkHintText(const QString& /*URL*/) { return {}; }
void TTasksSubForm::ClearHintCaches() {
    FHintStamp = {};
    FHintText.clear();
    FHintURL.clear();
    FHintURLText.clear();
}
void TTasksSubForm::WeatherArrived(std::unique_ptr<TWeatherData> /*Data*/) {}
