// SPDX-License-Identifier: MIT
// CSettingsDialog: the settings dialog of template 6000. It lists the loaded
// components on one tab per kind, lets the user put the decoders in priority
// order, opens a component's own configuration dialog or about box, and opens
// the artist/title source dialog. It reads everything through the manager's
// public interfaces (of the manager it is given) and gives back only the decoder order (ISourceOrder) and the
// two artist/title values (read by the caller after "Close").
#ifndef QUELMAR_UI_SETTINGSDIALOG_H
#define QUELMAR_UI_SETTINGSDIALOG_H

#include <cstdint>
#include <vector>

#include "quelmar/ComponentKinds.h"
#include "quelmar/Manager.h"
#include "quelmar/Ptr.h"
#include "ui/DialogView.h"

namespace quelmar::ui {

class CSettingsDialog final : public ISettingsEvents {
public:
    // The dialog shows the components of manager; without one (null) it shows an
    // empty list.
    CSettingsDialog(IDialogToolkit& toolkit, IComponentManager* manager)
        : toolkit_(toolkit), manager_(Ptr<IComponentManager>::Retain(manager)) {}
    ~CSettingsDialog();
    CSettingsDialog(const CSettingsDialog&) = delete;
    CSettingsDialog& operator=(const CSettingsDialog&) = delete;

    // Runs the dialog modally: kIdOk after "Close", kIdCancel after Escape or the
    // close box, 0 when the toolkit could not show it.
    int DoModal();

    // Set by the caller before the run; read back after a run that ended kIdOk.
    int32_t artistTitleSource = -1;
    int32_t artistTitleFormat = -1;

    // ---- ISettingsEvents
    void OnInitDialog(ISettingsView* view) override;
    void OnTabChanged() override;
    void OnItemChanged() override;
    void OnDoubleClick() override;
    void OnCommand(int id) override;

private:
    void FillList();
    void ClearList();
    void SaveDecoderOrder();
    void MoveFocusedRow(bool up);
    void FillRowTexts(int row);
    void ConfigureFocused();
    void AboutFocused();
    void RunArtistTitleDialog();
    void Close(int code);
    // The focused row's component with a reference of its own; empty when there
    // is no focused row or it has no component.
    Ptr<IComponent> GetFocusedComponent();
    // The index in kComponentKinds of the kind shown on the current tab, or -1.
    int CurrentKind() const;

    IDialogToolkit& toolkit_;
    ISettingsView* view_ = nullptr;  // valid during the modal run only

    // Destroyed in reverse: the source order, the collection, the manager.
    Ptr<IComponentManager> manager_;
    Ptr<IComponentCollection> collection_;
    Ptr<ISourceOrder> sourceOrder_;
    std::vector<int32_t> tabKinds_;  // entry p: index in kComponentKinds of tab p
    int32_t currentTab_ = -1;
    // The states of "Move Up" and "Move Down" as last set.
    bool moveUpEnabled_ = false;
    bool moveDownEnabled_ = false;
};

}  // namespace quelmar::ui

#endif
