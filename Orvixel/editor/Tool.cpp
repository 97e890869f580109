/*
 * Answers questions about a tool from one constant table holding its name, shortcut, label and
 * icon. The accessors go through row, which indexes the table by enum value, while
 * toolFromCaseName searches it by name. Two mappings stand apart from the table: annotation kind
 * to tool, and tool to default style.
 */
#include "Orvixel/editor/Tool.h"

namespace orvixel {
namespace {

struct ToolRow {
  Tool tool;
  const char* name;
  const char* shortcut;
  const char* label;
  const char* icon;
};

// The rows must stay in the order of the Tool enum, because row uses the enum value as the index:
// Tool::pencil is 3 and finds the fourth row.
constexpr ToolRow kTools[] = {
    {Tool::select, "select", "v", "Select", "select"},
    {Tool::arrow, "arrow", "a", "Arrow", "arrow"},
    {Tool::line, "line", "l", "Line", "line"},
    {Tool::pencil, "pencil", "p", "Pencil", "annotate"},
    {Tool::rect, "rect", "r", "Rectangle", "rect"},
    {Tool::ellipse, "ellipse", "o", "Ellipse", "ellipse"},
    {Tool::text, "text", "t", "Text", "text"},
    {Tool::blur, "blur", "b", "Blur", "blur"},
    {Tool::highlight, "highlight", "h", "Highlighter", "highlight"},
    {Tool::counter, "counter", "n", "Step counter", "counter"},
    {Tool::crop, "crop", "c", "Crop", "crop"},
};

const ToolRow& row(Tool tool) {
  return kTools[int(tool)];
}

}  // namespace

const std::array<Tool, 11>& allTools() {
  static const std::array<Tool, 11> tools{Tool::select,    Tool::arrow,   Tool::line, Tool::pencil,
                                          Tool::rect,      Tool::ellipse, Tool::text, Tool::blur,
                                          Tool::highlight, Tool::counter, Tool::crop};
  return tools;
}

QString caseName(Tool tool) {
  return QString::fromLatin1(row(tool).name);
}

std::optional<Tool> toolFromCaseName(const QString& name) {
  for (const ToolRow& r : kTools)
    if (name == QLatin1String(r.name)) return r.tool;
  return std::nullopt;
}

QString toolShortcut(Tool tool) {
  return QString::fromLatin1(row(tool).shortcut);
}
QString toolLabel(Tool tool) {
  return QString::fromLatin1(row(tool).label);
}
QString toolIconName(Tool tool) {
  return QString::fromLatin1(row(tool).icon);
}

// The array follows the order of the alternatives in AnnotationKind, not that of Tool: index 2
// gives rect, which is 4 in the enum. A new alternative needs an entry here at its own index.
Tool toolForKind(const AnnotationKind& kind) {
  static constexpr Tool tools[] = {Tool::arrow,  Tool::line,  Tool::rect,      Tool::ellipse,
                                   Tool::text,   Tool::blur,  Tool::highlight, Tool::counter,
                                   Tool::select, Tool::pencil};
  return tools[kind.index()];
}

Style defaultStyle(Tool tool) {
  Style style;
  if (tool == Tool::highlight) style.color = {1.0, 0.9, 0.0, 1.0};
  if (tool == Tool::counter) style.fontSize = 16;
  return style;
}

}  // namespace orvixel
