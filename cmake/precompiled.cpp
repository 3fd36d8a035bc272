// The translation unit the build's precompiled headers are compiled with
// (cmake/OxtCompile.cmake); it holds nothing of its own.
