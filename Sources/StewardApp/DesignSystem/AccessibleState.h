#pragma once

namespace steward {

// Makes assistive technology tell a disabled item as disabled. Qt Quick's own
// accessible items report every item as enabled, whatever its `enabled`; this
// puts a thin layer over each of them that adds the item's real state and
// leaves the rest (role, name, children, actions) as Qt Quick serves it; a
// static text says it is focusable only when it is a stop of the Tab chain. Call
// once, after the application is made and before the first window shows.
void installAccessibleEnabledState();

} // namespace steward
