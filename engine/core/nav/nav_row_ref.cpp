/*
 * Derives a row's kind from its flags and renders kinds and rows as text.
 */
#include "engine/core/nav/nav_row_ref.h"

namespace lumora::core {
namespace {

const char* Bool(bool b) { return b ? "True" : "False"; }

}  // namespace

std::string ToString(NavRowKind kind) {
  switch (kind) {
    case NavRowKind::LooseLight:
      return "LooseLight";
    case NavRowKind::Member:
      return "Member";
    case NavRowKind::HiddenMember:
      return "HiddenMember";
    case NavRowKind::Folder:
      return "Folder";
    case NavRowKind::CollapsedFolder:
      return "CollapsedFolder";
  }
  // Reached only by a value outside the named kinds, which prints as its number: 7 gives "7".
  return std::to_string(static_cast<int>(kind));
}

NavRowKind NavRowRef::Kind() const {
  // The order of the tests matters: a folder ignores IsHidden and IsMember, and IsHidden outranks
  // IsMember for the rest.
  if (IsFolder) return IsCollapsed ? NavRowKind::CollapsedFolder : NavRowKind::Folder;
  if (IsHidden) return NavRowKind::HiddenMember;
  return IsMember ? NavRowKind::Member : NavRowKind::LooseLight;
}

std::string NavRowRef::ToString() const {
  // The kind is printed through the qualified core::ToString because the member of the same name
  // hides the free function here.
  return "NavRowRef { Id = " + Id + ", IsFolder = " + Bool(IsFolder) +
         ", IsMember = " + Bool(IsMember) + ", IsCollapsed = " + Bool(IsCollapsed) +
         ", IsHidden = " + Bool(IsHidden) + ", RowId = " + RowId() +
         ", Kind = " + core::ToString(Kind()) + " }";
}

}  // namespace lumora::core
