// One laid-out row of the light navigator: a folder (a group), one of its members, or a loose
// light. Folder rows carry the group id; their row id adds the "grp:" prefix.
#pragma once

#include <string>

namespace lumora::core {

enum class NavRowKind : int {
  LooseLight = 0,
  Member = 1,
  HiddenMember = 2,
  Folder = 3,
  CollapsedFolder = 4
};

std::string ToString(NavRowKind kind);

inline constexpr char kFolderRowPrefix[] = "grp:";

struct NavRowRef {
  std::string Id{};  // the light id, or the group id of a folder row
  bool IsFolder = false;
  bool IsMember = false;
  bool IsCollapsed = false;
  bool IsHidden = false;

  std::string RowId() const { return IsFolder ? kFolderRowPrefix + Id : Id; }
  NavRowKind Kind() const;
  std::string ToString() const;
  friend bool operator==(const NavRowRef&, const NavRowRef&) = default;
};

}  // namespace lumora::core
