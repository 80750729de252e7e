<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" name="blocks" tilewidth="64" tileheight="64" spacing="2" margin="1" tilecount="8" columns="4">
 <image source="blocks.png" width="264" height="132"/>
 <tile id="2" type="wall">
  <properties>
   <property name="height" type="int" value="32"/>
   <property name="colour" type="color" value="#ff3050c8"/>
  </properties>
 </tile>
 <wangsets>
  <wangset name="ground" type="corner" tile="0">
   <wangcolor name="grass" color="#ff00ff00" tile="1" probability="1"/>
   <wangcolor name="rock" color="#ff808080" tile="2" probability="0.5"/>
   <wangtile tileid="0" wangid="0,1,0,1,0,1,0,1"/>
   <wangtile tileid="3" wangid="0,1,0,2,0,2,0,1"/>
  </wangset>
 </wangsets>
</tileset>
