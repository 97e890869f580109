#pragma once

#include "Orvixel/editor/Annotation.h"
#include "Orvixel/editor/Style.h"

#include <QString>

#include <array>
#include <optional>

namespace orvixel {

// The editor's tools, in the order every toolbar lists them.
enum class Tool {
  select,
  arrow,
  line,
  pencil,
  rect,
  ellipse,
  text,
  blur,
  highlight,
  counter,
  crop
};

const std::array<Tool, 11>& allTools();
// The case name, also the suffix of the tool's remembered-style key.
QString caseName(Tool tool);
std::optional<Tool> toolFromCaseName(const QString& name);

QString toolShortcut(Tool tool);
QString toolLabel(Tool tool);
QString toolIconName(Tool tool);
// The tool whose remembered style an annotation of this kind shares (pictures belong to select).
Tool toolForKind(const AnnotationKind& kind);
Style defaultStyle(Tool tool);

}  // namespace orvixel
