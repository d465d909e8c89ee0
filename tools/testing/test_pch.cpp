// The precompiled test header's own compile unit; every test target reuses
// the header it precompiles.
