// The host's state layer: a state folder and the private view of the file
// system in which the module runs on it. The sandbox (joining or making a
// state's view, its namespaces and its book of members), the state's layout
// and its `init`, the users, the shares and the pictures the host draws.
//
// Uses: base, the platform libraries (for the module's fixed places and the
// shares file) and libvips, libsodium.
#pragma once
