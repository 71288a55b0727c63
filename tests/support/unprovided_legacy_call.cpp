// Makes a legacy OpenGL call that the web page's immediate mode does not
// provide; linking this for the web must fail (see tests/CMakeLists.txt).

#include <GL/gl.h>

int main()
{
    glBegin(GL_LINES);
    glRotatef(90.0F, 0.0F, 0.0F, 1.0F);
    glEnd();
    return 0;
}
