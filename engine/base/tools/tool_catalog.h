// The nine tools that agents see, as one table: the bridge lists them before it has reached the
// engine, and the engine's own tool table is built from the same entries, so the two never drift.
// Schemas are kept as stored, line breaks included; readers parse them before writing them out.
#pragma once

#include <array>
#include <string_view>

namespace lumora::tools {

struct ToolCatalogEntry {
  std::string_view name;  // also the tool's id towards the engine
  std::string_view description;
  bool read_only;
  bool destructive;
  bool idempotent;
  bool open_world;
  std::string_view input_schema;  // one JSON object
  bool long_running;  // run beside the connection's other calls; the bridge ignores it
};

// clang-format off
inline constexpr std::array<ToolCatalogEntry, 9> kToolCatalog{{
    {"lights_list",
     R"tool(List every light Lumora controls — the on-screen light, hardware lights (Elgato, Logitech Litra, Razer, amaran, Neewer, Godox, WLED), and light groups (groups that control several lights at once). Returns each one's id, name, availability, capabilities (white/colour channels, colour temperature range, colour accuracy) and current state (power, brightness 0-100, mode, temperature in Kelvin, colour). Call this first to get the ids lights_set needs.)tool",
     true, false, true, false,
     R"tool({"type":"object","properties":{}})tool",
     false},
    {"lights_set",
     R"tool(Change a light or light group. Provide the id from lights_list plus ONLY the fields to change: power on/off, brightness (0-100), white colour temperature in Kelvin (implies white mode), a colour (implies colour mode), or an explicit mode to switch channels keeping each light's stored value. Values outside a light's range are clamped and reported back in 'adjustments' — read them to learn what the light actually did. For a group, the change fans out to every member (each clamps for itself).)tool",
     false, false, true, false,
     R"tool({"type":"object","properties":{
"id":{"type":"string","description":"The light or group id, exactly as returned by lights_list."},
"power":{"type":"boolean","description":"Turn the light on (true) or off (false)."},
"brightness":{"type":"number","minimum":0,"maximum":100,"description":"Overall brightness percent."},
"mode":{"type":"string","description":"The tone (id) to select - one of the light's tone ids from lights_list (always 'white'/'colour' for the built-ins; some lights add their own, e.g. Razer's 'bright' brighter colour). The valid set is per-light, so this is a free string, not a fixed enum. Usually unnecessary - temperatureK implies the white tone and colour implies the colour tone; use alone to switch tone keeping the light's stored value."},
"temperatureK":{"type":"number","description":"White colour temperature in Kelvin (e.g. 2700 warm - 6500 cool). Clamped to the light's supported range."},
"colour":{"type":"string","pattern":"^#[0-9a-fA-F]{6}$","description":"RGB colour as #RRGGBB, e.g. '#FF8800'. Only meaningful on lights whose capabilities include colour."},
"tint":{"type":"number","minimum":-100,"maximum":100,"description":"Green/magenta correction of the WHITE channel: -100 fully green, 0 neutral, +100 fully magenta. The second axis of white balance, for matching a light to a camera or to other lights. Only on lights whose capabilities include tint; it modifies white rather than selecting a mode, so it can be sent with or without temperatureK."},
"shape":{"type":"string","description":"The emitted region's shape, by NAME (e.g. \"Circle\", \"TallRectangle\", \"WideRectangle\", \"Rectangle\"). Only on lights whose capabilities include shape - in practice the on-screen light, since a fixture's shape is its housing. A name the shape catalogue does not have is reported back rather than substituted."},
"size":{"type":"number","minimum":0,"maximum":100,"description":"How much of the screen the emitted region covers, 0-100. Only on lights whose capabilities include shape. Geometry, not output: it changes the lit AREA, where brightness changes how bright that area is."},
"rgbw":{"type":"object","description":"RGBW mixer levels, each 0-100: {\"r\":100,\"g\":0,\"b\":0,\"w\":50}. Only on lights whose capabilities include rgbw. This is the emitter mixer, NOT a colour: 'w' drives the fixture's own white LED, which 'colour' cannot reach. Setting it selects the RGBW tone, so it is mutually exclusive with temperatureK and colour. Send all four channels - omitted ones are read as 0.","properties":{"r":{"type":"number","minimum":0,"maximum":100},"g":{"type":"number","minimum":0,"maximum":100},"b":{"type":"number","minimum":0,"maximum":100},"w":{"type":"number","minimum":0,"maximum":100}}}
},"required":["id"]})tool",
     false},
    {"scenes_list",
     R"tool(List the scenes the user has saved. A scene is a whole lighting setup under a name — every light's power, brightness and tone at the moment it was saved — so it is not a light and does not appear in lights_list. Returns each scene's id and name plus the lights it covers, each with the state it will be set to and whether it is currently connected. 'active' is true for the scene the room is in now: it was the last one applied and no light has changed since. Call this first to get the ids scenes_apply needs, and to tell which scene the user means by name.)tool",
     true, false, true, false,
     R"tool({"type":"object","properties":{}})tool",
     false},
    {"scenes_apply",
     R"tool(Apply a saved scene: set every light it covers back to the state the scene remembers, in one step. Prefer this to a series of lights_set calls whenever the user names a scene ("switch to my recording lights") — it is one operation and cannot half-apply. Every lit light the scene does not cover is turned off and listed in 'switchedOff'. Lights the scene remembers but that are not connected right now are skipped and listed in 'missing'; the scene keeps them, so they are restored next time. Clamped or dropped values come back in 'adjustments'. If a NEWER scene is applied while this one is still settling, the newer one wins and this call reports superseded:true, having changed nothing.)tool",
     false, false, true, false,
     R"tool({"type":"object","properties":{
"id":{"type":"string","description":"The scene id, exactly as returned by scenes_list."}
},"required":["id"]})tool",
     false},
    {"scenes_toggle",
     R"tool(Turn a saved scene on or off, as a tap on its card in the app does. If the scene is not the active one ('active' in scenes_list), it is applied exactly as scenes_apply does. If it IS the active one, every light is turned off instead and 'turnedOff' is true. Use this when the user asks to turn a scene off or to toggle it; to switch to a scene, prefer scenes_apply, which applies the scene even when it is already active.)tool",
     false, false, false, false,
     R"tool({"type":"object","properties":{
"id":{"type":"string","description":"The scene id, exactly as returned by scenes_list."}
},"required":["id"]})tool",
     false},
    {"presets_list",
     R"tool(List the presets Lumora ships — ready-made looks for a single light, like "Daylight" (5500K white) or "Chroma" (green). A preset is not a scene: it is one authored look for one light, where a scene is the user's own saved setup across every light. Pass lightId to have each preset graded for that light: 'canApply' says whether it can show the look and 'note' says why not (a colour look needs a colour channel; a 5500K look needs a light that reaches 5500K), and 'showing' names the preset the light is displaying right now. Without lightId you get the catalogue alone. Each preset's 'look' is given in lights_set's own fields (mode, temperatureK, colour, brightness) so you can hand-roll a variation of it; a colour look also reports the 'hueDegrees' it was authored with, but pass 'colour' to lights_set, which has no hue field. Call this for the ids presets_apply needs.)tool",
     true, false, true, false,
     R"tool({"type":"object","properties":{
"lightId":{"type":"string","description":"Optional. A light or group id from lights_list — grades every preset for that light and reports which one it is showing."}
}})tool",
     false},
    {"presets_apply",
     R"tool(Apply a shipped preset to one light or group: the light takes the preset's tone and value (and its brightness, if the preset sets one — most don't, leaving the user's level alone) and is turned on. Use this when the user names a look ("make the key light daylight") rather than working out Kelvin values yourself. A preset the light cannot show is DECLINED, not approximated: nothing is sent and the reason comes back — check canApply in presets_list first, or read the reason here. For a group it fans out, and lights that cannot show the look keep their current tone.)tool",
     false, false, true, false,
     R"tool({"type":"object","properties":{
"lightId":{"type":"string","description":"The light or group id, exactly as returned by lights_list."},
"presetId":{"type":"string","description":"The preset id, exactly as returned by presets_list (e.g. 'daylight')."}
},"required":["lightId","presetId"]})tool",
     false},
    {"effects_list",
     R"tool(List the effects Lumora can perform — short movements a light makes and then stops, like "Pulse" or "Double tap". An effect is NOT a look and NOT a setting: it changes nothing, leaves the light exactly where it was, and ends on its own after a second or two. Use one to make a light get someone's attention ("flash the key light when the render is done"), never to change how a light is set — that is lights_set. Each entry gives its id, name and durationMs. Pass lightId to have each one graded for that light: 'canPlay' says whether it can be performed and 'note' says why not. Not every light can — it needs a way to be driven momentarily without its saved settings moving — so check before promising a user anything. For a GROUP, canPlay is true when ANY member can; read 'members' for the per-light breakdown and the top-level 'note' that appears when only some of them will move.)tool",
     true, false, true, false,
     R"tool({"type":"object","properties":{
"lightId":{"type":"string","description":"Optional. A light or group id from lights_list — grades every effect for that light."}
}})tool",
     false},
    {"effects_play",
     R"tool(Play one effect on a light or group, and WAIT for it to finish — the call returns when the light has stopped moving and is back exactly as it was, a second or two later. Nothing is changed and there is nothing to undo. For a group it fans out to every member that can perform effects; members that cannot are reported as declined rather than silently skipped, so the count you report to the user is honest. Each light's 'outcome' says what happened to it: 'played' ran in full, 'superseded' means a NEWER request for that light arrived and cut this one short, 'replaced' means a newer one arrived before this had even started, 'cancelled' means the request was abandoned. Do not treat superseded or replaced as an error — they mean somebody asked for something else, and repeating the call would fight them. 'failed' IS an error and the only outcome that leaves anything behind: the light went away mid-gesture (unpaired, or unplugged), so it may still be sitting at the level the gesture last wrote — say so rather than retrying blindly. Pass 'colour' to make the light wear a colour for the gesture — "pulse red" — and it goes back to the colour it was showing when the gesture ends. A light with no colour channel cannot do this: asked on its own it is DECLINED with nothing sent, and as one member of a group whose others can, it pulses plainly and its 'note' says the colour was dropped. So check each light's note before telling the user everything turned red.)tool",
     false, false, false, false,
     R"tool({"type":"object","properties":{
"lightId":{"type":"string","description":"The light or group id, exactly as returned by lights_list."},
"effectId":{"type":"string","description":"The effect id, exactly as returned by effects_list (e.g. 'pulse')."},
"colour":{"type":"string","pattern":"^#[0-9a-fA-F]{6}$","description":"Optional. RGB colour as #RRGGBB to wear for the gesture, e.g. '#FF0000' to pulse red. The light returns to the colour it was showing. Only lights whose capabilities include colour can do this; omit it to pulse in the light's current colour."}
},"required":["lightId","effectId"]})tool",
     true},
}};
// clang-format on

}  // namespace lumora::tools
