#pragma once

#include "Orvixel/settings/Page.h"
#include "Orvixel/settings/SettingsHooks.h"

namespace orvixel::settings {

// The annotation options: inline annotation, tool behaviour, shadows, canvas growth, colour names
// and the editor windows. The two window options act on open editor windows at once.
class AnnotateTab : public Page {
  Q_OBJECT

 public:
  explicit AnnotateTab(const SettingsHooks& hooks, QWidget* parent = nullptr);
};

}  // namespace orvixel::settings
