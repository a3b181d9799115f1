// The JSON library's compiled part, once per program or DLL that links this
// support library; every other file includes <boost/json.hpp> alone.
#include <boost/json/src.hpp>
