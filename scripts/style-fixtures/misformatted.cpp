// Kept misformatted on purpose: the style check must reject this file.
int  answer( ) {return 42 ;}
