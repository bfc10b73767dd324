#pragma once
// The main window's commands: their menu labels, status prompts and tooltips (Chinese only,
// as the menus are), the toolbar's button order, and the enable and check rules by id.

#include <cstdint>
#include <vector>

struct CommandInfo {
    uint32_t id;
    const char* label;    // menu entry
    const char* prompt;   // shown in info bar pane 0 while the entry is hovered; may be null
    const char* tooltip;  // toolbar tooltip; may be null
};

// Every command with its texts.
const std::vector<CommandInfo>& CommandInfos();
const CommandInfo* FindCommand(uint32_t id);

// Toolbar buttons in order; 0 is a separator. The n-th non-zero entry uses picture n of the
// toolbar strip.
const std::vector<uint32_t>& ToolbarLayout();

// What the rules look at.
struct CommandContext {
    bool imageLoaded = false;
    int32_t imageType = 0;
    int32_t correctType = 0;
    bool toolbarVisible = true;
    bool outputPaneVisible = true;
    int32_t language = 0;
    // A compute job works on the open image: opening, exporting and changing the model wait.
    bool jobRunning = false;
};

struct CommandState {
    bool enabled = false;
    bool checked = false;
};

CommandState EvaluateCommand(uint32_t id, const CommandContext& c);
