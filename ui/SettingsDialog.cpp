// SPDX-License-Identifier: MIT
// The settings dialog's logic: tabs by kind, the component list, the decoder
// order, the button states and the artist/title values.
#include "ui/SettingsDialog.h"

#include <string>

#include "ui/ArtistTitleDialog.h"

namespace quelmar::ui {

namespace {

constexpr int kColumns = 3;

// The kind whose order the dialog lets the user change (the decoders), by its
// index in kComponentKinds.
constexpr int32_t OrderedKind() {
    for (int32_t i = 0; i < kComponentKindCount; ++i)
        if (kComponentKinds[i].ordered) return i;
    return -1;
}
constexpr int32_t kOrderedKind = OrderedKind();
static_assert(kOrderedKind >= 0, "one kind of component is put in order");

}  // namespace

CSettingsDialog::~CSettingsDialog() = default;

int CSettingsDialog::DoModal() {
    const int code = toolkit_.RunSettingsDialog(this);
    view_ = nullptr;
    return code;
}

void CSettingsDialog::OnInitDialog(ISettingsView* view) {
    view_ = view;
    // Without a manager the dialog shows an empty list, no columns, no tabs.
    if (!manager_) return;

    view_->SetFullRowSelection();
    view_->AddColumn("Plugin name");
    view_->AddColumn("Vendor");
    view_->AddColumn("Filename");
    view_->UseKindPictures();

    collection_ = Query<IComponentCollection>(manager_);
    if (collection_) {
        int counts[kComponentKindCount] = {};
        const int32_t count = collection_->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            Ptr<IComponent> component;
            // A component that cannot be fetched, or of a kind not listed, leaves
            // the dialog without tabs and without the source order.
            if (!collection_->GetItem(i, component.Out()) || !component) return;
            const int32_t kind = ComponentKindIndex(component->GetType());
            if (kind < 0) return;
            ++counts[kind];
        }
        for (int32_t kind = 0; kind < kComponentKindCount; ++kind) {
            if (counts[kind] == 0) continue;
            view_->AddTab(kComponentKinds[kind].tabText);
            tabKinds_.push_back(kind);
        }
        if (tabKinds_.empty()) {
            view_->ShowControl(kIdList, false);
            view_->ShowControl(kIdNoPlugins, true);
        }
    }

    sourceOrder_ = Query<ISourceOrder>(manager_);
    FillList();
}

void CSettingsDialog::OnTabChanged() {
    if (view_) FillList();
}

int CSettingsDialog::CurrentKind() const {
    if (currentTab_ < 0 || static_cast<size_t>(currentTab_) >= tabKinds_.size()) return -1;
    return tabKinds_[static_cast<size_t>(currentTab_)];
}

void CSettingsDialog::FillList() {
    SaveDecoderOrder();  // for the tab being left
    ClearList();

    currentTab_ = view_->SelectedTab();
    const int kind = CurrentKind();
    const bool ordering = kind == kOrderedKind && sourceOrder_;
    view_->ShowControl(kIdMoveUp, ordering);
    view_->ShowControl(kIdMoveDown, ordering);

    Ptr<IComponentCollection> components;
    if (kind == kOrderedKind) {
        if (sourceOrder_) sourceOrder_->GetComponents(kComponentKinds[kind].type, components.Out());
    } else if (kind >= 0) {
        components = collection_;
    }

    if (components) {
        const int32_t count = components->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            IComponent* component = nullptr;
            // Rows added so far stay; the column widths are left as they are.
            if (!components->GetItem(i, &component) || !component) return;
            if (component->GetType() != kComponentKinds[kind].type) {
                component->Release();
                continue;
            }
            const int row = view_->InsertRow(view_->RowCount(), "", kComponentKinds[kind].picture);
            if (row < 0) {
                component->Release();
                continue;
            }
            view_->SetRowComponent(row, component);  // the row owns this reference
            FillRowTexts(row);
        }
    }

    const int width = view_->ListClientWidth() / kColumns;
    for (int column = 0; column < kColumns; ++column) view_->SetColumnWidth(column, width);
}

void CSettingsDialog::ClearList() {
    const int rows = view_->RowCount();
    for (int row = 0; row < rows; ++row) {
        if (IComponent* component = view_->RowComponent(row)) {
            // Cleared first, so that no notification sees a released pointer.
            view_->SetRowComponent(row, nullptr);
            component->Release();
        }
    }
    view_->DeleteAllRows();
}

void CSettingsDialog::SaveDecoderOrder() {
    if (CurrentKind() != kOrderedKind || !sourceOrder_) return;
    const int rows = view_->RowCount();
    std::vector<IComponent*> order(static_cast<size_t>(rows > 0 ? rows : 0));
    for (int row = 0; row < rows; ++row) order[static_cast<size_t>(row)] = view_->RowComponent(row);
    // Handed over whether or not it changed; the result means nothing.
    sourceOrder_->SetOrder(order.data(), rows);
}

Ptr<IComponent> CSettingsDialog::GetFocusedComponent() {
    const int row = view_->FocusedRow();
    if (row < 0) return Ptr<IComponent>();
    return Ptr<IComponent>::Retain(view_->RowComponent(row));
}

void CSettingsDialog::OnItemChanged() {
    if (!view_) return;
    bool configure = false;
    bool about = false;
    bool up = false;
    bool down = false;
    if (Ptr<IComponent> component = GetFocusedComponent()) {
        configure = static_cast<bool>(Query<IConfigurable>(component));
        if (Ptr<IComponentInfo> info = Query<IComponentInfo>(component)) about = info->HasAbout();
        const int p = view_->FocusedRow();
        const int n = view_->RowCount();
        up = p > 0;
        down = p < n - 1;
    }
    view_->EnableControl(kIdConfigure, configure);
    view_->EnableControl(kIdAbout, about);
    view_->EnableControl(kIdMoveUp, up);
    view_->EnableControl(kIdMoveDown, down);
    moveUpEnabled_ = up;
    moveDownEnabled_ = down;
}

void CSettingsDialog::ConfigureFocused() {
    if (Ptr<IConfigurable> configurable = Query<IConfigurable>(GetFocusedComponent()))
        configurable->Configure();
}

void CSettingsDialog::AboutFocused() {
    Ptr<IComponentInfo> info = Query<IComponentInfo>(GetFocusedComponent());
    if (info && info->HasAbout()) info->ShowAbout();
}

void CSettingsDialog::OnDoubleClick() {
    if (view_) ConfigureFocused();
}

void CSettingsDialog::MoveFocusedRow(bool up) {
    const int p = view_->FocusedRow();
    if (p < 0) return;
    const int n = view_->RowCount();
    if (up ? p <= 0 : p >= n - 1) return;
    IComponent* component = view_->RowComponent(p);
    if (!component) return;

    view_->FreezeList();
    // The row's reference goes with the component to the new row.
    view_->SetRowComponent(p, nullptr);
    view_->DeleteRow(p);
    const int row = view_->InsertRow(up ? p - 1 : p + 1, "-", kComponentKinds[kOrderedKind].picture);
    if (row < 0) {
        component->Release();
    } else {
        view_->SetRowComponent(row, component);
        FillRowTexts(row);
        view_->SelectAndFocusRow(row);  // recomputes the button states
    }
    view_->ThawList();
    if (row < 0) return;

    // While the row was out of the list no row was focused and every button
    // was disabled, so the keyboard focus has fallen elsewhere. It goes back to
    // the button that was pressed, so that the row can be moved again, or to
    // the other one once the row reached the end of the list.
    const bool pressedEnabled = up ? moveUpEnabled_ : moveDownEnabled_;
    const bool otherEnabled = up ? moveDownEnabled_ : moveUpEnabled_;
    const int pressed = up ? kIdMoveUp : kIdMoveDown;
    const int other = up ? kIdMoveDown : kIdMoveUp;
    view_->FocusControl(pressedEnabled ? pressed : otherEnabled ? other : kIdList);
}

void CSettingsDialog::FillRowTexts(int row) {
    Ptr<IComponentOrigin> origins = Query<IComponentOrigin>(manager_);
    Ptr<IComponent> component = Ptr<IComponent>::Retain(view_->RowComponent(row));
    if (!component) return;

    const char* name = component->GetName();
    view_->SetRowText(row, 0, name ? name : "");
    if (Ptr<IComponentInfo> info = Query<IComponentInfo>(component)) {
        const char* vendor = info->GetVendor();
        view_->SetRowText(row, 1, vendor ? vendor : "");
    }
    ComponentOrigin origin = {};
    if (origins && origins->GetOrigin(component.Get(), &origin)) {
        origin.moduleFileName[sizeof origin.moduleFileName - 1] = '\0';
        view_->SetRowText(row, 2, origin.moduleFileName);
    }
}

void CSettingsDialog::RunArtistTitleDialog() {
    CArtistTitleDialog dialog(toolkit_);
    dialog.fileNameFormat = artistTitleFormat;
    dialog.source = artistTitleSource;
    if (dialog.DoModal() != kIdOk) return;
    artistTitleSource = dialog.source;
    artistTitleFormat = dialog.fileNameFormat;
}

void CSettingsDialog::Close(int code) {
    // A reordering on the open Decoders tab survives "Close" only; one handed
    // over earlier, on leaving that tab, stays in force either way.
    if (code == kIdOk) SaveDecoderOrder();
    ClearList();
    view_->EndDialog(code);
}

void CSettingsDialog::OnCommand(int id) {
    if (!view_) return;
    switch (id) {
    case kIdOk: Close(kIdOk); break;
    case kIdCancel: Close(kIdCancel); break;
    case kIdConfigure: ConfigureFocused(); break;
    case kIdAbout: AboutFocused(); break;
    case kIdArtistTitle: RunArtistTitleDialog(); break;
    case kIdMoveUp: MoveFocusedRow(true); break;
    case kIdMoveDown: MoveFocusedRow(false); break;
    default: break;
    }
}

}  // namespace quelmar::ui
