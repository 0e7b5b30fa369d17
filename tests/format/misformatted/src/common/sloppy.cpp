// Written against the project's style: the format check must name this file.
namespace kivotos {
int   f( int a ){return a;}
}  // namespace kivotos
